#!/usr/bin/python3
"""Shows that check_module_pe.py fails exactly the broken rule of each fixture module.

    test_check_module_pe.py --checker CHECKER --objdump OBJDUMP --wrestool WRESTOOL
                            --description XML --scratch DIR name=path...

Each fixture is a real DLL from the mingw toolchain; "good" keeps every rule and the others
each break one. One more case is made here from "good" by rewriting its machine field, since
no 32-bit compiler is installed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

import pefile

I386_MACHINE = pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"]

# The rules each fixture must fail, and only those. A wrong resource id or language also
# leaves nothing at GMPXML/1/1033 for wrestool to extract; objdump reads nothing of a file
# whose machine is not x86-64.
EXPECTED_FAILURES = {
    "good": set(),
    "two_exports": {"exports"},
    "cxx_linkage": {"exports"},
    "dynamic_runtime": {"imports"},
    "no_resource": {"resource-type", "wrestool-bytes"},
    "wrong_id": {"resource-id", "resource-language", "wrestool-bytes"},
    "wrong_language": {"resource-language", "wrestool-bytes"},
    "nul_terminated": {"resource-bytes", "wrestool-bytes"},
    "i386_machine": {"machine", "objdump-format", "objdump-imports", "objdump-exports"},
}


def make_i386_copy(good, scratch):
    path = os.path.join(scratch, "fixture_i386_machine.dll")
    shutil.copyfile(good, path)
    pe = pefile.PE(path)
    pe.FILE_HEADER.Machine = I386_MACHINE
    data = pe.write()
    pe.close()
    with open(path, "wb") as target:
        target.write(data)
    return path


def failed_rules(args, module):
    result = subprocess.run([sys.executable, args.checker, "--objdump", args.objdump,
                             "--wrestool", args.wrestool, module, args.description],
                            check=False, capture_output=True, text=True)
    failures = set(re.findall(r"^FAIL \[([\w-]+)\]", result.stdout, re.MULTILINE))
    return result.returncode, failures, result.stdout + result.stderr


def main():
    parser = argparse.ArgumentParser()
    for option in ("--checker", "--objdump", "--wrestool", "--description", "--scratch"):
        parser.add_argument(option, required=True)
    parser.add_argument("fixtures", nargs="+", help="name=path of each fixture module")
    args = parser.parse_args()

    fixtures = dict(item.split("=", 1) for item in args.fixtures)
    os.makedirs(args.scratch, exist_ok=True)
    fixtures["i386_machine"] = make_i386_copy(fixtures["good"], args.scratch)

    problems = []
    missing = set(EXPECTED_FAILURES) - set(fixtures)
    if missing:
        problems.append(f"fixtures not built: {sorted(missing)}")
    for name in sorted(set(EXPECTED_FAILURES) & set(fixtures)):
        expected = EXPECTED_FAILURES[name]
        status, failures, output = failed_rules(args, fixtures[name])
        expected_status = 1 if expected else 0
        verdict = "as expected" if (failures, status) == (expected, expected_status) else "WRONG"
        print(f"{name}: exit {status}, failed {sorted(failures)} -- {verdict}")
        if verdict != "as expected":
            problems.append(f"{name}: expected exit {expected_status} and failures "
                            f"{sorted(expected)}\n{output}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
