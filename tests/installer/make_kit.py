#!/usr/bin/env python3
"""Writes the stand-in server kit for the end-to-end run under Wine.

usage: make_kit.py KIT_PROGRAMS_FOLDER OUTPUT_ZIP [DAMAGED_ITEM]

The kit holds the tools folder with our stand-in programs (instreg.exe,
instsvc.exe, fbserver.exe) and a client library, and a document folder with
a hidden and a read-only file. Items carry MS-DOS attributes (made on
"MS-DOS", create_system 0) and one fixed time, KIT_TIME, so that the run
can check both after extraction.

With DAMAGED_ITEM (e.g. doc/hidden.txt) the first byte of that item's data
is flipped, so that the item fails to decode while the rest of the kit is
sound."""
import os
import struct
import sys
import zipfile

KIT_TIME = (2011, 9, 20, 14, 30, 0)

DOS_READ_ONLY = 0x01
DOS_HIDDEN = 0x02
DOS_DIRECTORY = 0x10
DOS_ARCHIVE = 0x20

LOCAL_HEADER_SIZE = 30  # the fixed fields, before the name and extra field
LOCAL_HEADER_LENGTHS = 26  # offset of the name and extra field lengths


def add(kit, name, data, attr):
    info = zipfile.ZipInfo(name, KIT_TIME)
    info.create_system = 0
    info.external_attr = attr
    info.compress_type = zipfile.ZIP_DEFLATED
    kit.writestr(info, data)


def damage(path, name):
    with zipfile.ZipFile(path) as kit:
        offset = kit.getinfo(name).header_offset
    with open(path, "r+b") as f:
        f.seek(offset + LOCAL_HEADER_LENGTHS)
        name_length, extra_length = struct.unpack("<HH", f.read(4))
        f.seek(offset + LOCAL_HEADER_SIZE + name_length + extra_length)
        first = f.read(1)[0]
        f.seek(-1, os.SEEK_CUR)
        f.write(bytes([first ^ 0xFF]))


def main(programs, output, damaged=None):
    with zipfile.ZipFile(output, "w") as kit:
        add(kit, "bin/", b"", DOS_DIRECTORY)
        for program in ("instreg.exe", "instsvc.exe", "fbserver.exe"):
            with open(os.path.join(programs, program), "rb") as f:
                add(kit, "bin/" + program, f.read(), DOS_ARCHIVE)
        add(kit, "bin/fbclient.dll", b"stand-in client library\n" * 8,
            DOS_ARCHIVE)
        add(kit, "doc/", b"", DOS_DIRECTORY)
        add(kit, "doc/hidden.txt", b"hidden\n", DOS_ARCHIVE | DOS_HIDDEN)
        add(kit, "doc/readonly.txt", b"read-only\n",
            DOS_ARCHIVE | DOS_READ_ONLY)
    if damaged:
        damage(output, damaged)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    main(*sys.argv[1:])
