#!/usr/bin/python3
"""Checks a built Windows module file against what a host on 64-bit Windows relies on.

    check_module_pe.py --objdump OBJDUMP --wrestool WRESTOOL MODULE DESCRIPTION

The file is read with pefile and, as a second opinion, with the mingw objdump and icoutils'
wrestool. Every rule is reported on a line of its own, "ok [rule] ..." or "FAIL [rule] ...";
the exit status is 1 when any rule fails, 2 when the tools themselves are missing.
"""

import argparse
import fnmatch
import re
import subprocess
import sys

try:
    import pefile
except ImportError:
    print("pefile is missing: apt-get install python3-pefile (it installs for /usr/bin/python3)",
          file=sys.stderr)
    sys.exit(2)

EXPORT_NAME = b"MP_GetFactory"
RESOURCE_TYPE = "GMPXML"
RESOURCE_ID = 1
RESOURCE_LANGUAGE = 1033  # U.S. English
PE32_PLUS_MAGIC = 0x20B

# DLLs every 64-bit Windows has. A compiler runtime (libstdc++-6.dll, libgcc_s_seh-1.dll,
# libwinpthread-1.dll) is not among them: a user's machine has none of those.
SYSTEM_DLL_PATTERNS = ("kernel32.dll", "ntdll.dll", "msvcrt.dll", "ucrtbase.dll",
                       "api-ms-win-crt-*.dll", "api-ms-win-core-*.dll")


class Report:
    def __init__(self):
        self.failed = []

    def check(self, rule, passed, detail):
        print(f"{'ok' if passed else 'FAIL'} [{rule}] {detail}")
        if not passed:
            self.failed.append(rule)


def is_system_dll(name):
    return any(fnmatch.fnmatch(name.lower(), pattern) for pattern in SYSTEM_DLL_PATTERNS)


def pe_imports(pe):
    entries = getattr(pe, "DIRECTORY_ENTRY_IMPORT", []) + getattr(
        pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])
    return sorted({entry.dll.decode() for entry in entries}, key=str.lower)


def pe_exports(pe):
    if not hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        return []
    # An export by ordinal only has no name; it shows as "#<ordinal>".
    return [symbol.name.decode() if symbol.name else f"#{symbol.ordinal}"
            for symbol in pe.DIRECTORY_ENTRY_EXPORT.symbols]


def resource_entries(pe):
    """The GMPXML type's (id or name, language, bytes) triples; None when the type is absent."""
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    if root is None:
        return None
    types = [entry for entry in root.entries
             if entry.name is not None and str(entry.name) == RESOURCE_TYPE]
    if not types:
        return None
    found = []
    for named in types[0].directory.entries:
        key = named.id if named.name is None else str(named.name)
        for language in named.directory.entries:
            data = language.data.struct
            found.append((key, language.id,
                          pe.get_data(data.OffsetToData, data.Size)))
    return found


def check_with_pefile(report, module, description):
    pe = pefile.PE(module)
    machine = pe.FILE_HEADER.Machine
    report.check("machine", machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"],
                 f"machine type 0x{machine:04x} (x86-64 is 0x8664)")
    magic = pe.OPTIONAL_HEADER.Magic
    report.check("pe32plus", magic == PE32_PLUS_MAGIC,
                 f"optional header magic 0x{magic:03x} (PE32+ is 0x20b)")
    report.check("dll", pe.FILE_HEADER.IMAGE_FILE_DLL, "the file is a DLL")

    exports = pe_exports(pe)
    report.check("exports", exports == [EXPORT_NAME.decode()],
                 f"exports {exports} (exactly ['{EXPORT_NAME.decode()}'] expected)")

    imports = pe_imports(pe)
    foreign = [name for name in imports if not is_system_dll(name)]
    report.check("imports", not foreign,
                 f"imports {imports}" + (f"; not part of Windows: {foreign}" if foreign else ""))

    entries = resource_entries(pe)
    report.check("resource-type", entries is not None, f"resource type \"{RESOURCE_TYPE}\" present")
    if entries is None:
        return pe, exports, imports
    keys = sorted({key for key, _, _ in entries}, key=str)
    report.check("resource-id", keys == [RESOURCE_ID],
                 f"{RESOURCE_TYPE} resources {keys} (exactly [{RESOURCE_ID}] expected)")
    languages = [language for key, language, _ in entries if key == RESOURCE_ID]
    report.check("resource-language", languages == [RESOURCE_LANGUAGE],
                 f"languages of {RESOURCE_TYPE}/{RESOURCE_ID}: {languages} "
                 f"(exactly [{RESOURCE_LANGUAGE}] expected)")
    data = [payload for key, language, payload in entries
            if key == RESOURCE_ID and language == RESOURCE_LANGUAGE]
    if data:
        report.check("resource-bytes", data[0] == description,
                     f"{len(data[0])} resource bytes, {len(description)} in the description"
                     + ("" if data[0] == description else ": they differ"))
    return pe, exports, imports


def run_tool(command):
    return subprocess.run(command, check=False, capture_output=True).stdout


def check_with_objdump(report, objdump, module, exports, imports):
    """objdump reads the headers independently of pefile; both must agree."""
    text = run_tool([objdump, "-p", module]).decode(errors="replace")
    match = re.search(r"file format (\S+)", text)
    file_format = match.group(1) if match else "unknown"
    report.check("objdump-format", file_format == "pei-x86-64",
                 f"objdump reads the file format as {file_format}")
    dump_imports = sorted(set(re.findall(r"DLL Name: (\S+)", text)), key=str.lower)
    report.check("objdump-imports", dump_imports == imports,
                 f"objdump imports {dump_imports}")
    table = text.split("[Ordinal/Name Pointer] Table", 1)
    dump_exports = re.findall(r"^\s+\[\s*\d+\] (\S+)$", table[1].split("\n\n", 1)[0],
                              re.MULTILINE) if len(table) > 1 else []
    named_exports = [name for name in exports if not name.startswith("#")]
    report.check("objdump-exports", dump_exports == named_exports,
                 f"objdump export names {dump_exports}")


def check_with_wrestool(report, wrestool, module, description):
    payload = run_tool([wrestool, "--extract", "--raw", f"--type={RESOURCE_TYPE}",
                        f"--name={RESOURCE_ID}", f"--language={RESOURCE_LANGUAGE}", module])
    report.check("wrestool-bytes", payload == description,
                 f"wrestool extracts {len(payload)} bytes of "
                 f"{RESOURCE_TYPE}/{RESOURCE_ID}/{RESOURCE_LANGUAGE}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--wrestool", required=True)
    parser.add_argument("module")
    parser.add_argument("description")
    args = parser.parse_args()
    with open(args.description, "rb") as source:
        description = source.read()

    report = Report()
    try:
        _, exports, imports = check_with_pefile(report, args.module, description)
    except pefile.PEFormatError as error:
        report.check("pe", False, f"not a PE file: {error}")
        return 1
    try:
        check_with_objdump(report, args.objdump, args.module, exports, imports)
        check_with_wrestool(report, args.wrestool, args.module, description)
    except OSError as error:
        print(f"cannot run a tool: {error}", file=sys.stderr)
        return 2
    return 1 if report.failed else 0


if __name__ == "__main__":
    sys.exit(main())
