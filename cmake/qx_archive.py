#!/usr/bin/env python3
"""Packs a folder into a .tar.gz or a .zip whose bytes depend only on the names, the contents
and the executable bit of its files: members in name order under one top folder, owner 0,
modes 0755 or 0644, every time stamp SOURCE_DATE_EPOCH (else 1980-01-01), no gzip time or name.

    qx_archive.py <folder> <top folder name> <archive.tar.gz|archive.zip>
"""
import gzip
import os
import sys
import tarfile
import time
import zipfile

ZIP_EARLIEST = 315532800  # 1980-01-01, the first time a zip entry can hold


def members(folder, top):
    """(name in the archive, path on disk or None for a folder), in name order."""
    yield top + "/", None
    entries = []
    for root, dirs, files in os.walk(folder):
        relative = os.path.relpath(root, folder)
        prefix = top + "/" if relative == "." else top + "/" + relative.replace(os.sep, "/") + "/"
        entries += [(prefix + d + "/", None) for d in dirs]
        entries += [(prefix + f, os.path.join(root, f)) for f in files]
    yield from sorted(entries)


def mode_of(path):
    if path is None or os.access(path, os.X_OK):
        return 0o755
    return 0o644


def write_tar(output, entries, epoch):
    with open(output, "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=9) as gz, \
            tarfile.open(fileobj=gz, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for name, path in entries:
            info = tarfile.TarInfo(name.rstrip("/"))
            info.mtime, info.uid, info.gid, info.uname, info.gname = epoch, 0, 0, "", ""
            info.mode = mode_of(path)
            if path is None:
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                with open(path, "rb") as data:
                    info.size = os.fstat(data.fileno()).st_size
                    tar.addfile(info, data)


def write_zip(output, entries, epoch):
    stamp = time.gmtime(max(epoch, ZIP_EARLIEST))[:6]
    with zipfile.ZipFile(output, "w") as archive:
        for name, path in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3  # Unix, so that the modes below are read
            if path is None:
                info.external_attr = (0o40000 | mode_of(path)) << 16 | 0x10
                archive.writestr(info, b"")
            else:
                info.external_attr = (0o100000 | mode_of(path)) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as data:
                    archive.writestr(info, data.read(), compresslevel=9)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    folder, top, output = sys.argv[1:]
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    entries = list(members(folder, top))
    if output.endswith(".zip"):
        write_zip(output, entries, epoch)
    elif output.endswith(".tar.gz"):
        write_tar(output, entries, epoch)
    else:
        sys.exit(f"qx_archive.py: {output} is neither .tar.gz nor .zip")


if __name__ == "__main__":
    main()
