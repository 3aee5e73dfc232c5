#!/usr/bin/env python3
"""Writes a ZIP archive of three deflated entries whose middle one,
"dir/damaged.txt", has one byte of its data changed, so that it fails its
CRC-32 while the others stay sound.

    make_damaged_zip.py OUTPUT
"""
import sys
import zipfile

DAMAGED = "dir/damaged.txt"

with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("first.txt", "first entry\n" * 50)
    archive.writestr(DAMAGED, "damaged entry\n" * 50)
    archive.writestr("dir/last.txt", "last entry\n" * 50)

with zipfile.ZipFile(sys.argv[1]) as archive:
    info = archive.getinfo(DAMAGED)
with open(sys.argv[1], "r+b") as raw:
    raw.seek(info.header_offset + 26)
    name_length, extra_length = (int.from_bytes(raw.read(2), "little") for _ in range(2))
    data = info.header_offset + 30 + name_length + extra_length
    raw.seek(data + info.compress_size // 2)
    byte = raw.read(1)
    raw.seek(-1, 1)
    raw.write(bytes([byte[0] ^ 0xFF]))
