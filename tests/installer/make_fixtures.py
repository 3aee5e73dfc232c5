#!/usr/bin/env python3
"""Writes the installer tests' small kit archives into fixtures/:

mini_kit.zip     a stand-in server kit with the tools folder, the client
                 library and a document in a second folder, all stored;
corrupt_kit.zip  the same kit with one more item before the document,
                 bin/broken.dll, whose CRC-32 is wrong in both its local
                 header and its central directory entry, so that the item
                 fails its check after it was decoded.

Run from anywhere; it rewrites both files."""
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
TIME = (2011, 9, 20, 14, 30, 0)

ITEMS = [
    ("bin/", b""),
    ("bin/fbclient.dll", b"client library\n"),
    ("bin/instreg.exe", b"registration tool\n"),
    ("doc/readme.txt", b"stand-in kit\n"),
]
BROKEN = ("bin/broken.dll", b"damaged library\n")

LOCAL_HEADER_CRC = 14  # offset of the CRC-32 in a local header
CENTRAL_ENTRY_CRC = 16  # offset of the CRC-32 in a central directory entry
CENTRAL_ENTRY_SIZE = 46  # the entry's fixed fields, before the name


def write_kit(path, items):
    with zipfile.ZipFile(path, "w") as kit:
        for name, data in items:
            info = zipfile.ZipInfo(name, TIME)  # stored
            info.create_system = 0  # MS-DOS attributes
            info.external_attr = 0x10 if name.endswith("/") else 0x20
            kit.writestr(info, data)


def break_crc(path, name):
    with zipfile.ZipFile(path) as kit:
        info = kit.getinfo(name)
    wrong = struct.pack("<I", info.CRC ^ 0xFFFFFFFF)
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        local = info.header_offset + LOCAL_HEADER_CRC
        data[local:local + 4] = wrong
        # The central directory follows every local header, so the name's
        # last occurrence is in its entry, after the fixed fields.
        central = data.rindex(name.encode()) - CENTRAL_ENTRY_SIZE
        data[central + CENTRAL_ENTRY_CRC:central + CENTRAL_ENTRY_CRC + 4] = wrong
        f.seek(0)
        f.write(data)


def main():
    fixtures = os.path.join(HERE, "fixtures")
    os.makedirs(fixtures, exist_ok=True)
    write_kit(os.path.join(fixtures, "mini_kit.zip"), ITEMS)
    corrupt = os.path.join(fixtures, "corrupt_kit.zip")
    write_kit(corrupt, ITEMS[:3] + [BROKEN] + ITEMS[3:])
    break_crc(corrupt, BROKEN[0])


if __name__ == "__main__":
    main()
