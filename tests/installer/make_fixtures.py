#!/usr/bin/env python3
"""Writes the installer tests' small kit archive, fixtures/mini_kit.zip:
a stand-in server kit with the tools folder, the client library and a
document in a second folder. Run from anywhere; it rewrites the file."""
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
TIME = (2011, 9, 20, 14, 30, 0)

ITEMS = [
    ("bin/", b""),
    ("bin/fbclient.dll", b"client library\n"),
    ("bin/instreg.exe", b"registration tool\n"),
    ("doc/readme.txt", b"stand-in kit\n"),
]


def main():
    path = os.path.join(HERE, "fixtures", "mini_kit.zip")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as kit:
        for name, data in ITEMS:
            info = zipfile.ZipInfo(name, TIME)
            info.create_system = 0  # MS-DOS attributes
            info.external_attr = 0x10 if name.endswith("/") else 0x20
            kit.writestr(info, data)


if __name__ == "__main__":
    main()
