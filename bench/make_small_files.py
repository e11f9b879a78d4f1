#!/usr/bin/env python3
"""A tree of many small files (about 1 KB each) for the scale benchmarks, always the same.

Usage: make_small_files.py TARGET --files N [--seed N] [--jobs N]

TARGET gets ten top directories, each with N / 10,000 sub-directories of 1,000 files (100,000
files: 110 directories; 1,000,000 files: 1,010), so that no directory and no walk's list of
directories comes near the 2,800 entries a list holds. The same seed gives the same names,
contents and stamps whatever the number of jobs: each leaf directory draws from a generator of
its own. Per file: 600 to 1,400 bytes of word-like text (one in 2,000 files is 8 to 16 KB);
the literal Zq7needleXw in one in 2,000 files, only a case variant of it in one in 10,000;
"needle" in some case in one in 5,000 names; the extension .ini on one in 3,000 names;
modification times spread over 2015 to 2024 in even seconds. None of the needles occurs
anywhere else. The tree is made beside TARGET and renamed to it when it is whole, so that a
TARGET that exists is complete. A million files take a few seconds on four cores in memory
(tmpfs).
"""
import argparse
import os
import random
import shutil
import sys
from multiprocessing import Pool

NEEDLE = b"Zq7needleXw"
TOP_DIRS = 10
LEAF_FILES = 1000
POOL_BYTES = 1 << 20
SYLLABLES = ("ka lo mi ne ru sa ti vo pe da fu gi ho ja ke lu ma ni po qu re si te va wo "
             "xo yo ze ar en il or um an ex in on st tr pr cl bl gr").split()
NAME_WORDS = ("alpha beta gamma delta report summary invoice order config backup archive "
              "module driver kernel parser token stream socket server client session ledger "
              "budget draft final image photo scan letter memo notes index table chart "
              "vector matrix shader sprite level track album frame codec filter task queue "
              "worker thread timer event signal handler fixture legacy scratch").split()
EXTENSIONS = ["txt", "c", "h", "py", "md", "csv", "json", "xml", "html", "sh", "TXT", "C"]
FIRST_STAMP, LAST_STAMP = 1420070400, 1735603200  # 2015-01-01 .. 2024-12-31, UTC

args = None
pool = b""


def make_pool():
    """The text every file's content is cut from, the same for a seed."""
    rng = random.Random(args.seed)
    words = ["".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 4)))
             for _ in range(2000)]
    words += ["\n", "\n    ", ". ", ", ", "(", ")", "=", "42"]
    text = " ".join(rng.choice(words) for _ in range(POOL_BYTES // 4)).encode("ascii")
    text = text[:POOL_BYTES]
    for banned in (NEEDLE, b"needle"):
        assert banned.lower() not in text.lower(), "the content pool holds a needle"
    return text


def start_worker(parsed):
    global args, pool
    args = parsed
    pool = make_pool()


def case_variant(rng):
    while True:
        v = bytes(c ^ 0x20 if chr(c).isalpha() and rng.random() < 0.5 else c for c in NEEDLE)
        if v != NEEDLE:
            return v


def mixed_case(rng, word):
    r = rng.random()
    return word.capitalize() if r < 0.3 else word.upper() if r < 0.4 else word


def make_leaf(leaf):
    """Writes the files of leaf directory number leaf; returns (files, bytes)."""
    rng = random.Random(args.seed * 1_000_003 + leaf)
    subdirs = max(1, args.files // (TOP_DIRS * LEAF_FILES))
    path = os.path.join(args.building, "dir%02d" % (leaf // subdirs), "sub%03d" % (leaf % subdirs))
    os.makedirs(path, exist_ok=True)
    written = 0
    for i in range(LEAF_FILES):
        size = rng.randint(8192, 16384) if rng.random() < 1 / 2000 else rng.randint(600, 1400)
        start = rng.randrange(len(pool) - size)
        data = bytearray(pool[start:start + size])
        r = rng.random()
        if r < 1 / 2000 + 1 / 10000:
            word = NEEDLE if r < 1 / 2000 else case_variant(rng)
            at = rng.randrange(size - len(word) + 1)
            data[at:at + len(word)] = word
        words = [mixed_case(rng, rng.choice(NAME_WORDS)) for _ in range(rng.randint(1, 3))]
        if rng.random() < 1 / 5000:
            words.insert(rng.randrange(len(words) + 1), mixed_case(rng, "needle"))
        ext = "ini" if rng.random() < 1 / 3000 else rng.choice(EXTENSIONS)
        name = "%s_%04d.%s" % (rng.choice(["_", "-", " ", ""]).join(words), i, ext)
        stamp = rng.randint(FIRST_STAMP // 2, LAST_STAMP // 2) * 2
        fd = os.open(os.path.join(path, name), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        os.write(fd, data)
        os.utime(fd, (stamp, stamp))
        os.close(fd)
        written += size
    stamp = rng.randint(FIRST_STAMP // 2, LAST_STAMP // 2) * 2
    os.utime(path, (stamp, stamp))
    return LEAF_FILES, written


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("target")
    parser.add_argument("--files", type=int, required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parsed = parser.parse_args()
    if parsed.files < TOP_DIRS * LEAF_FILES or parsed.files % (TOP_DIRS * LEAF_FILES):
        sys.exit("--files must be a multiple of %d" % (TOP_DIRS * LEAF_FILES))
    parsed.target = os.path.abspath(parsed.target)
    if os.path.exists(parsed.target):
        sys.exit("%s exists" % parsed.target)
    parsed.building = parsed.target + ".part"
    shutil.rmtree(parsed.building, ignore_errors=True)
    os.makedirs(parsed.building)
    leaves = parsed.files // LEAF_FILES
    with Pool(parsed.jobs, initializer=start_worker, initargs=(parsed,)) as workers:
        done = workers.map(make_leaf, range(leaves), chunksize=4)
    rng = random.Random(parsed.seed)
    for top in range(TOP_DIRS):
        stamp = rng.randint(FIRST_STAMP // 2, LAST_STAMP // 2) * 2
        os.utime(os.path.join(parsed.building, "dir%02d" % top), (stamp, stamp))
    os.rename(parsed.building, parsed.target)
    print("%s: %d files in %d directories, %.1f MB" %
          (parsed.target, sum(f for f, _ in done), leaves + TOP_DIRS,
           sum(b for _, b in done) / 1e6))


if __name__ == "__main__":
    main()
