#!/usr/bin/env python3
"""Seeds for the differential fuzz targets of bzip2, LZMA, xz and Zstandard:
a few contents compressed by Python's own modules (bz2; lzma, whose ZIP
form zipfile makes) and the zstd tool, each behind the targets' two choice
bytes (pass size, output buffer size), once with whole buffers and twice
with small ones. LZMA seeds carry the item facts the target reads before
the data: the end-marker flag and the declared size.

    make_method_seeds.py OUTPUT_FOLDER

Makes OUTPUT_FOLDER/bzip2, lzma, xz and zstd.
"""
import bz2
import hashlib
import lzma
import pathlib
import random
import struct
import subprocess
import sys
import zipfile

# (pass size, output size) as indexes into the targets' tables.
CHOICES = [(7, 7), (4, 4), (0, 2)]


def contents():
    r = random.Random(5)
    words = [b"zip ", b"bzip2 ", b"lzma ", b"zstd ", b"the ", b"\n"]
    yield b""
    yield b"a"
    yield b"".join(r.choice(words) for _ in range(3000))
    yield bytes(r.randrange(256) for _ in range(2000))


def zip_lzma(data):
    compressor = zipfile.LZMACompressor()
    return compressor.compress(data) + compressor.flush()


def zstd(data):
    return subprocess.run(["zstd", "-q", "-c", "--check", "-"], input=data,
                          stdout=subprocess.PIPE, check=True).stdout


def write(folder, data):
    for pass_choice, output_choice in CHOICES:
        seed = bytes([pass_choice, output_choice]) + data
        (folder / hashlib.sha1(seed).hexdigest()).write_bytes(seed)


def main():
    out = pathlib.Path(sys.argv[1])
    folders = {name: out / name for name in ("bzip2", "lzma", "xz", "zstd")}
    for folder in folders.values():
        folder.mkdir(parents=True, exist_ok=True)
    for content in contents():
        write(folders["bzip2"], bz2.compress(content))
        write(folders["xz"], lzma.compress(content, check=lzma.CHECK_CRC64))
        write(folders["zstd"], zstd(content))
        for end_marker in (1, 0):
            facts = struct.pack("<BI", end_marker, len(content))
            write(folders["lzma"], facts + zip_lzma(content))


if __name__ == "__main__":
    main()
