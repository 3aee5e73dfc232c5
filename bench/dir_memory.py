#!/usr/bin/env python3
"""Measures what a loaded directory costs per entry: the peak resident set of
`zaunzip list` on an archive of many empty stored entries, less that of the
same listing on a tiny archive, divided by the number of entries.

The archives are written record by record (local headers, central directory,
end record), which is much faster than zipfile for 200,000 entries and gives
exact control of the names and extra fields. With --extra every entry carries
the two extra fields an Info-ZIP archive made on Unix carries in its central
directory (extended timestamp and Unix owner), so the figure covers them.

  python3 bench/dir_memory.py --zaunzip build/linux/tools/zaunzip/zaunzip
"""

import argparse
import os
import struct
import subprocess
import tempfile
import zlib

NAME = "project/module_%02d/src/file_%06d.cpp"
DOS_TIME, DOS_DATE = 0x6000, 0x5821
# Extended timestamp (modification time) and Info-ZIP Unix (uid, gid), as
# zip writes them into the central directory.
EXTRA = (struct.pack("<HHBI", 0x5455, 5, 1, 1700000000) +
         struct.pack("<HHBBIBI", 0x7875, 11, 1, 4, 1000, 4, 1000))


def write_archive(path, count, extra):
    empty_crc = zlib.crc32(b"")
    central = bytearray()
    with open(path, "wb") as f:
        for i in range(count):
            name = (NAME % (i % 37, i)).encode()
            offset = f.tell()
            f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, DOS_TIME,
                                DOS_DATE, empty_crc, 0, 0, len(name), 0))
            f.write(name)
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E,
                                   10, 0, 0, DOS_TIME, DOS_DATE, empty_crc, 0,
                                   0, len(name), len(extra), 0, 0, 0,
                                   0o100644 << 16, offset)
            central += name + extra
        start = f.tell()
        f.write(central)
        # More than 65,535 entries need the Zip64 end record and its locator.
        zip64_end = f.tell()
        f.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count,
                            count, len(central), start))
        f.write(struct.pack("<IIQI", 0x07064B50, 0, zip64_end, 1))
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF,
                            len(central), start, 0))
    return sum(len((NAME % (i % 37, i)).encode()) for i in range(count))


def peak_kib(zaunzip, archive):
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name,
                        zaunzip, "list", archive],
                       stdout=subprocess.DEVNULL, check=True)
        return int(report.read().split()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zaunzip", required=True)
    parser.add_argument("--count", type=int, default=200000)
    parser.add_argument("--extra", action="store_true",
                        help="give every entry Info-ZIP's two extra fields")
    parser.add_argument("--dir", default=tempfile.gettempdir())
    args = parser.parse_args()
    extra = EXTRA if args.extra else b""
    small = os.path.join(args.dir, "dir-memory-small.zip")
    large = os.path.join(args.dir, "dir-memory-large.zip")
    write_archive(small, 1, extra)
    name_bytes = write_archive(large, args.count, extra)
    base, peak = peak_kib(args.zaunzip, small), peak_kib(args.zaunzip, large)
    per_entry = (peak - base) * 1024 / args.count
    # Held once, as the stored bytes: these names are ASCII.
    name_per_entry = name_bytes / args.count
    print("entries %d, extra fields %s: peak %.1f MiB (tiny archive %.1f MiB)"
          % (args.count, "yes" if extra else "no", peak / 1024, base / 1024))
    print("per entry: %.0f bytes, of which the name's own %.0f; beyond it %.0f"
          % (per_entry, name_per_entry, per_entry - name_per_entry))
    os.remove(small)
    os.remove(large)


if __name__ == "__main__":
    main()
