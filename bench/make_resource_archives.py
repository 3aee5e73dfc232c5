#!/usr/bin/env python3
"""Writes the archives of bench/resource_bounds.sh record by record: stored,
empty items, so that their size is all directory and names.

  make_resource_archives.py entries COUNT OUT.zip
      COUNT items "dNNN/fNNNNNNN.txt" (Zip64 end records beyond 65,535)
  make_resource_archives.py nested DEPTH OUT.zip
      one item "a/a/.../a/f" with DEPTH folders
  make_resource_archives.py long-names COUNT LENGTH OUT.zip
      COUNT items whose names are LENGTH bytes of "a" and a number
"""
import struct
import sys
import zlib

DOS_TIME = 0x6000
DOS_DATE = 0x5821
EMPTY_CRC = zlib.crc32(b"")


def write_archive(path, names):
    central = bytearray()
    offset = 0
    count = 0
    with open(path, "wb") as out:
        for name in names:
            raw = name.encode()
            out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, DOS_TIME,
                                  DOS_DATE, EMPTY_CRC, 0, 0, len(raw), 0) + raw)
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0,
                                   0, DOS_TIME, DOS_DATE, EMPTY_CRC, 0, 0,
                                   len(raw), 0, 0, 0, 0, 0x20, offset) + raw
            offset += 30 + len(raw)
            count += 1
        out.write(central)
        count16 = count
        if count > 0xFFFF:
            zip64_end = offset + len(central)
            out.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0,
                                  count, count, len(central), offset))
            out.write(struct.pack("<IIQI", 0x07064B50, 0, zip64_end, 1))
            count16 = 0xFFFF
        out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count16, count16,
                              len(central), offset, 0))


def main(argv):
    kind = argv[1]
    if kind == "entries":
        count = int(argv[2])
        names = ("d%03d/f%07d.txt" % (i % 1000, i) for i in range(count))
        write_archive(argv[3], names)
    elif kind == "nested":
        write_archive(argv[3], ["a/" * int(argv[2]) + "f"])
    elif kind == "long-names":
        count, length = int(argv[2]), int(argv[3])
        names = (("%07d" % i).rjust(length, "a") for i in range(count))
        write_archive(argv[4], names)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
