#!/usr/bin/env python3
"""Compares the GetMessageDetail job's preview cut with Python's UTF-8 decoder.

For texts of one- to four-byte characters and every buffer size from 0 past
their length, the job copies the bytes of the whole characters that fit; an
incremental decoder fed the first SIZE bytes without the end of input decodes
exactly those. Exit 77 when codecs is missing, 1 on any difference.
"""
import random
import subprocess
import sys

try:
    import codecs
except ImportError:
    print("codecs missing", file=sys.stderr)
    sys.exit(77)

ALPHABET = ["a", "Z", "\n", "\u00e9", "\u07ff", "\u0800", "\u20ac", "\uffee", "\U00010000",
            "\U0001F600", "\U0010FFFF"]


def expected(data, size):
    decoder = codecs.getincrementaldecoder("utf-8")()
    return len(decoder.decode(data[:size], final=False).encode("utf-8"))


def main():
    driver = sys.argv[1]
    rng = random.Random(1812)
    texts = ["", "plain ascii", "".join(ALPHABET)]
    for _ in range(60):
        texts.append("".join(rng.choice(ALPHABET) for _ in range(rng.randrange(1, 40))))
    cases = []
    for text in texts:
        data = text.encode("utf-8")
        for size in range(0, len(data) + 3):
            cases.append((data, size))
    lines = "".join("%s %d\n" % (data.hex() or "-", size) for data, size in cases)
    out = subprocess.run([driver], input=lines, capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        print("driver exit %d: %s" % (out.returncode, out.stderr.strip()))
        return 1
    got = out.stdout.split()
    failures = 0
    for (data, size), answer in zip(cases, got):
        want = expected(data, size)
        if int(answer) != want:
            failures += 1
            if failures <= 10:
                print("text %s size %d: got %s want %d" % (data.hex(), size, answer, want))
    if len(got) != len(cases):
        print("%d answers for %d cases" % (len(got), len(cases)))
        failures += 1
    print("%d cases, %d differences" % (len(cases), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
