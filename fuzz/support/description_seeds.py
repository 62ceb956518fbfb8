#!/usr/bin/python3
"""Writes the seed inputs of the description harness: small ELF files whose GMPXML section holds
each crafted description of tests/fixtures/descriptions, the module's own and the fixtures' one,
plus a few files broken around the section.

    description_seeds.py SOURCE_DIR OUTPUT_DIR
"""

import glob
import hashlib
import os
import struct
import sys


def elf_with_section(payload, name=b"GMPXML", section_type=1):
    """A 64-bit little-endian ELF file with a null section, the named one and the names."""
    names = b"\0" + name + b"\0.shstrtab\0"
    header_size = 64
    data_at = header_size
    names_at = data_at + len(payload)
    table_at = (names_at + len(names) + 7) & ~7
    sections = [
        struct.pack("<IIQQQQIIQQ", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
        struct.pack("<IIQQQQIIQQ", 1, section_type, 0, 0, data_at, len(payload), 0, 0, 1, 0),
        struct.pack("<IIQQQQIIQQ", 2 + len(name), 3, 0, 0, names_at, len(names), 0, 0, 1, 0),
    ]
    ident = b"\x7fELF" + bytes([2, 1, 1, 0]) + bytes(8)
    header = ident + struct.pack("<HHIQQQIHHHHHH", 3, 62, 1, 0, 0, table_at, 0, header_size,
                                 0, 0, 64, len(sections), 2)
    body = header + payload + names
    body += bytes(table_at - len(body))
    return body + b"".join(sections)


def main():
    source, output = sys.argv[1], sys.argv[2]
    os.makedirs(output, exist_ok=True)
    documents = sorted(glob.glob(os.path.join(source, "tests/fixtures/descriptions/*.xml")))
    documents += [os.path.join(source, "modules/nanfall/Diagnostic.xml"),
                  os.path.join(source, "tests/fixtures/Fixture.xml")]
    seeds = []
    for path in documents:
        with open(path, "rb") as document:
            seeds.append(elf_with_section(document.read()))
    good = seeds[-1]
    seeds.append(elf_with_section(b"<PluginList/>", section_type=8))  # NOBITS
    seeds.append(elf_with_section(b"<a>" * 80 + b"</a>" * 80))
    seeds.append(good[:100])
    for seed in seeds:
        with open(os.path.join(output, hashlib.sha1(seed).hexdigest()), "wb") as out:
            out.write(seed)
    print(f"{len(seeds)} seeds in {output}")


if __name__ == "__main__":
    main()
