#!/usr/bin/env python3
"""Compares the dialog's HMAC-SHA1 and SHA-1 with Python's hmac and hashlib.

Key lengths around the 64-byte block (a 64-byte key is used as it is, a
65-byte one is hashed first) and data lengths around the padding boundaries.
Exit 77 when Python lacks the modules, 1 on any difference.
"""
import random
import subprocess
import sys

try:
    import hashlib
    import hmac
except ImportError:
    print("hashlib/hmac missing", file=sys.stderr)
    sys.exit(77)


def run(driver, *args):
    out = subprocess.run([driver, *[a.hex() for a in args]], capture_output=True, text=True,
                         timeout=60)
    if out.returncode != 0:
        return "exit %d: %s" % (out.returncode, out.stderr.strip())
    return out.stdout.strip()


def main():
    driver = sys.argv[1]
    rng = random.Random(2202)
    failures = 0
    key_lengths = [0, 1, 20, 63, 64, 65, 100, 128, 200]
    data_lengths = [0, 1, 55, 56, 63, 64, 65, 119, 120, 1000]
    for key_length in key_lengths:
        for data_length in data_lengths:
            key = bytes(rng.randrange(256) for _ in range(key_length))
            data = bytes(rng.randrange(256) for _ in range(data_length))
            want = hmac.new(key, data, hashlib.sha1).hexdigest()
            got = run(driver, key, data)
            if got != want:
                failures += 1
                print("HMAC key %d data %d: got %s want %s" % (key_length, data_length, got, want))
    for data_length in data_lengths + [4096, 50000]:
        data = bytes(rng.randrange(256) for _ in range(data_length))
        want = hashlib.sha1(data).hexdigest()
        got = run(driver, data)
        if got != want:
            failures += 1
            print("SHA-1 data %d: got %s want %s" % (data_length, got, want))
    print("%d differences" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
