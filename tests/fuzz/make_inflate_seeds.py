#!/usr/bin/env python3
"""Seeds for inflate_differential_fuzzer: the raw deflate data of every
deflated item in the archives under tests/fixtures/, each behind the fuzzer's
two choice bytes (input pass size, output buffer size), once with whole
buffers and twice with small ones.

    make_inflate_seeds.py OUTPUT_FOLDER
"""
import hashlib
import pathlib
import struct
import sys
import zipfile

FIXTURES = pathlib.Path(__file__).resolve().parent.parent / "fixtures"
LOCAL_HEADER = struct.Struct("<4s5H3I2H")
DEFLATED = 8
# (pass size, output size) as indexes into the fuzzer's tables.
CHOICES = [(7, 9), (4, 4), (0, 2)]


def raw_deflate_items(path):
    try:
        archive = zipfile.ZipFile(path)
    except (zipfile.BadZipFile, OSError):
        return
    with archive, open(path, "rb") as f:
        for info in archive.infolist():
            if info.compress_type != DEFLATED:
                continue
            # A directory that puts an item where no header can be (zip -fz
            # writing to a pipe leaves a Zip64 sentinel for its offset)
            # gives no seed.
            try:
                f.seek(info.header_offset)
                fields = LOCAL_HEADER.unpack(f.read(LOCAL_HEADER.size))
            except (OSError, struct.error):
                continue
            name_length, extra_length = fields[-2], fields[-1]
            f.seek(name_length + extra_length, 1)
            yield f.read(info.compress_size)


def main():
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for path in sorted(p for p in FIXTURES.rglob("*") if p.is_file()):
        for data in raw_deflate_items(path):
            for pass_choice, output_choice in CHOICES:
                seed = bytes([pass_choice, output_choice]) + data
                name = hashlib.sha1(seed).hexdigest()
                (out / name).write_bytes(seed)


if __name__ == "__main__":
    main()
