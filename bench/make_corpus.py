#!/usr/bin/env python3
"""Builds the benchmark's archives, deterministically, from a fixed seed.

Every byte comes from random.Random(SEED), so two runs at the same scale give
identical archives. Nothing is downloaded. The archives:

  text-deflate.zip  ~400 MiB of text-like data in ~2,000 files, deflated
  text-stored.zip   the same files, stored
  text-classic.zip  the same files, deflated and encrypted with the classic
                    cipher by 7-Zip (password PASSWORD below)
  text-aes256.zip   the same files, deflated and encrypted with AES-256 by
                    7-Zip
  mixed.zip         one 512 MiB file of mixed content (text, random bytes,
                    zero runs, binary records), deflated
  small-50k.zip     50,000 small text files in 500 folders, deflated
  zip64-70k.zip     70,000 tiny entries: more than 65,535, so the archive
                    needs the Zip64 end records
  list-200k.zip     200,000 entries with realistic paths, for listing

The encrypted copies carry random salts and headers, so they differ from run
to run in those bytes only. --scale multiplies sizes and counts (for a quick check), except that the
Zip64 archive keeps more than 65,535 entries so that it stays Zip64. A stamp
file records scale and script; a folder that matches is left alone.
"""

import argparse
import datetime
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile

SEED = 20240521
MIB = 1024 * 1024
DATE = (2024, 1, 2, 3, 4, 6)
ZIP16_LIMIT = 0xFFFF
PASSWORD = "bench-secret"
# 7-Zip's names for the two schemes.
ENCRYPTED = (("text-classic.zip", "ZipCrypto"), ("text-aes256.zip", "AES256"))


def make_vocabulary(rng, count=6000):
    letters = "etaoinshrdlcumwfgypbvkjxqz"
    weights = [12, 9, 8, 7.5, 7, 6.7, 6.3, 6, 5.9, 4.3, 4, 2.8, 2.8, 2.4, 2.4,
               2.2, 2, 2, 1.9, 1.5, 1, 0.8, 0.2, 0.2, 0.1, 0.1]
    words = set()
    while len(words) < count:
        length = max(1, int(rng.expovariate(1 / 5.5)))
        words.add("".join(rng.choices(letters, weights, k=length)))
    words = sorted(words)
    rng.shuffle(words)
    return words


def make_text_pool(rng, size):
    """Text with a Zipf-like word frequency, lines and some punctuation."""
    words = make_vocabulary(rng)
    frequency = [1 / (rank + 1) for rank in range(len(words))]
    parts = []
    total = 0
    while total < size:
        line_words = rng.choices(words, frequency, k=rng.randint(4, 16))
        line = " ".join(line_words)
        if rng.random() < 0.3:
            line += rng.choice([".", ",", ";", ":", " -", "!"])
        if rng.random() < 0.05:
            line = "    " + line + " = %d" % rng.randint(0, 99999)
        parts.append(line)
        total += len(line) + 1
    pool = ("\n".join(parts) + "\n").encode()
    return pool[:size]


class TextSource:
    """Slices of a shared text pool at random places."""

    def __init__(self, rng, pool_size=8 * MIB):
        self.rng = rng
        self.pool = make_text_pool(rng, pool_size)
        self.doubled = self.pool + self.pool

    def take(self, size):
        chunks = []
        while size > 0:
            n = min(size, len(self.pool))
            start = self.rng.randrange(len(self.pool))
            chunks.append(self.doubled[start:start + n])
            size -= n
        return b"".join(chunks)


def info(name, method):
    item = zipfile.ZipInfo(name, DATE)
    item.compress_type = method
    item.external_attr = 0o644 << 16
    return item


def text_file_sizes(rng, total, count):
    """count sizes, log-normally spread, summing to about total."""
    raw = [rng.lognormvariate(0, 1.2) for _ in range(count)]
    factor = total / sum(raw)
    return [max(1, int(r * factor)) for r in raw]


def build_text_archives(folder, scale, text):
    rng = random.Random(SEED + 1)
    count = max(20, int(2000 * scale))
    sizes = text_file_sizes(rng, int(400 * MIB * scale), count)
    names = ["docs/part%02d/%s_%04d.txt" % (i % 40, rng.choice(
        ["report", "notes", "log", "chapter", "readme"]), i)
        for i in range(count)]
    deflated = zipfile.ZipFile(os.path.join(folder, "text-deflate.zip"), "w")
    stored = zipfile.ZipFile(os.path.join(folder, "text-stored.zip"), "w")
    with deflated, stored:
        for name, size in zip(names, sizes):
            data = text.take(size)
            deflated.writestr(info(name, zipfile.ZIP_DEFLATED), data)
            stored.writestr(info(name, zipfile.ZIP_STORED), data)


def build_encrypted_archives(folder, _scale, _text):
    """The deflated text again, encrypted both ways by 7-Zip; scale and
    text are those of text-deflate.zip, which this step reads."""
    seven = shutil.which("7zz") or shutil.which("7z")
    if seven is None:
        sys.exit("7-Zip (7zz) is needed for the encrypted archives")
    with tempfile.TemporaryDirectory(dir=folder) as files:
        with zipfile.ZipFile(os.path.join(folder, "text-deflate.zip")) as source:
            source.extractall(files)
        stamp = datetime.datetime(*DATE).timestamp()
        for root, _, names in os.walk(files):
            for name in names:
                os.utime(os.path.join(root, name), (stamp, stamp))
        for file_name, scheme in ENCRYPTED:
            path = os.path.abspath(os.path.join(folder, file_name))
            if os.path.exists(path):
                os.remove(path)
            subprocess.run([seven, "a", "-tzip", "-bso0", "-bsp0", "-mx5",
                            "-p" + PASSWORD, "-mem=" + scheme, path, "docs"],
                           cwd=files, check=True)


def mixed_block(rng, text, index):
    kind = index % 8
    if kind in (0, 1, 2, 4):
        return text.take(MIB)
    if kind in (3, 6):
        return rng.randbytes(MIB)
    if kind == 5:
        return bytes(MIB)
    # Fixed-size binary records: counters and small fields, like a table.
    base = rng.randrange(1 << 30)
    return b"".join(
        (base + i).to_bytes(8, "little") + rng.randrange(256).to_bytes(1, "little")
        + b"\0\0\0\x01\0\0\0" for i in range(MIB // 16))


def build_mixed_archive(folder, scale, text):
    rng = random.Random(SEED + 2)
    blocks = max(4, int(512 * scale))
    path = os.path.join(folder, "mixed.zip")
    with zipfile.ZipFile(path, "w") as archive:
        with archive.open(info("data/mixed.bin", zipfile.ZIP_DEFLATED), "w",
                          force_zip64=True) as out:
            for index in range(blocks):
                out.write(mixed_block(rng, text, index))


def build_many(folder, file_name, count, method, name_of, size_of, text):
    with zipfile.ZipFile(os.path.join(folder, file_name), "w") as archive:
        for i in range(count):
            archive.writestr(info(name_of(i), method), text.take(size_of(i)))


def build_count_archives(folder, scale, text):
    rng = random.Random(SEED + 3)
    small = max(100, int(50000 * scale))
    build_many(folder, "small-50k.zip", small, zipfile.ZIP_DEFLATED,
               lambda i: "src/dir%03d/file%05d.txt" % (i % 500, i),
               lambda i: rng.randint(100, 4096), text)
    zip64 = max(ZIP16_LIMIT + 500, int(70000 * scale))
    build_many(folder, "zip64-70k.zip", zip64, zipfile.ZIP_DEFLATED,
               lambda i: "n%02d/e%06d.dat" % (i % 64, i),
               lambda i: rng.randint(0, 512), text)
    listed = max(1000, int(200000 * scale))
    build_many(folder, "list-200k.zip", listed, zipfile.ZIP_STORED,
               lambda i: "project/module_%02d/src/component_%04d/file_%06d.cpp"
               % (i % 37, i % 2000, i),
               lambda i: rng.randint(0, 64), text)


def stamp_text(scale):
    script = open(__file__, "rb").read()
    return "scale=%s script=%s\n" % (scale, hashlib.sha256(script).hexdigest())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="folder for the archives")
    parser.add_argument("--scale", type=float, default=1.0)
    args = parser.parse_args()
    if args.scale <= 0:
        sys.exit("--scale must be above 0")
    stamp_path = os.path.join(args.out, "stamp")
    wanted = stamp_text(args.scale)
    if os.path.exists(stamp_path) and open(stamp_path).read() == wanted:
        print("corpus in %s is up to date" % args.out)
        return
    os.makedirs(args.out, exist_ok=True)
    if os.path.exists(stamp_path):
        os.remove(stamp_path)
    text = TextSource(random.Random(SEED))
    for step in (build_text_archives, build_encrypted_archives,
                 build_mixed_archive, build_count_archives):
        print("building: %s" % step.__name__.replace("build_", ""), flush=True)
        step(args.out, args.scale, text)
    with open(stamp_path, "w") as stamp:
        stamp.write(wanted)


if __name__ == "__main__":
    main()
