#!/usr/bin/env python3
"""Compares the framework's UTF-8/UTF-16 conversion with Python's codecs.

Python's "replace" error handler substitutes U+FFFD per maximal ill-formed
subpart (UTF-8) and per lone surrogate (UTF-16), the behaviour the framework
promises. Random byte strings biased towards UTF-8 lead and continuation bytes
exercise every branch of the decoder."""
import random
import subprocess
import sys

def main():
    driver = sys.argv[1]
    rng = random.Random(20240229)
    interesting = [0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                   0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3,
                   0xF4, 0xF5, 0xFE, 0xFF]
    cases = []
    for _ in range(3000):
        n = rng.randint(0, 12)
        data = bytes(rng.choice(interesting) if rng.random() < 0.8 else rng.randint(0, 255)
                     for _ in range(n))
        cases.append(("8", data))
    units_pool = [0x0041, 0x00E9, 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF]
    for _ in range(3000):
        n = rng.randint(0, 8)
        units = [rng.choice(units_pool) if rng.random() < 0.8 else rng.randint(0, 0xFFFF)
                 for _ in range(n)]
        cases.append(("16", b"".join(u.to_bytes(2, "little") for u in units)))
    feed = "".join(f"{kind} {data.hex()}\n" for kind, data in cases)
    out = subprocess.run([driver], input=feed, capture_output=True, text=True, check=True)
    # One line per case, each ending in a newline; a case may convert to an
    # empty line.
    lines = out.stdout.split("\n")
    if lines[-1] != "":
        print("the driver's output does not end with a newline")
        return 1
    lines.pop()
    if len(lines) != len(cases):
        print(f"{len(cases)} cases but {len(lines)} lines from the driver")
        return 1
    failures = 0
    for (kind, data), got in zip(cases, lines):
        if kind == "8":
            expected = data.decode("utf-8", "replace").encode("utf-16-le").hex()
        else:
            expected = data.decode("utf-16-le", "replace").encode("utf-8").hex()
        if got != expected:
            failures += 1
            if failures <= 10:
                print(f"{kind} {data.hex()}: got {got} expected {expected}")
    print(f"{len(cases)} cases, {failures} differences")
    return 1 if failures else 0

if __name__ == "__main__":
    sys.exit(main())
