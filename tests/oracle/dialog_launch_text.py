#!/usr/bin/env python3
"""The dialog's launch text against Python's urllib: every value a sender
chose (ids with '&', '=', '?', '#', '%', '+', blanks, control bytes, UTF-8)
comes back whole from urllib's parsing, and no parameter is added or lost.

Usage: dialog_launch_text.py DRIVER
"""

import random
import subprocess
import sys
import urllib.parse

KIND_TYPES = {7: "INVITATION_MESSAGE", 5: "APP_DATA_MESSAGE"}


def hostile(rng):
    alphabet = [bytes([b]) for b in range(1, 256)] + [b"&", b"=", b"?", b"#", b"%", b"+", b" ", b"%26",
                                                      "\u00e9".encode(), "\u3042".encode()]
    return b"".join(rng.choice(alphabet) for _ in range(rng.randrange(0, 24)))


def main():
    driver = sys.argv[1]
    rng = random.Random(20261226)
    cases = [(7, b"QTVR40210", b"ABCD12345_00", b"uid1"), (5, b"QELT10000", b"QELX00001_07", b"1001")]
    for _ in range(2000):
        cases.append((rng.choice([5, 7]), hostile(rng), hostile(rng), hostile(rng)))
    lines = "".join("%d %s %s %s\n" % (k, t.hex() or "-", c.hex() or "-", u.hex() or "-")
                    for k, t, c, u in cases)
    out = subprocess.run([driver], input=lines, capture_output=True, text=True, check=True).stdout
    texts = out.splitlines()
    if len(texts) != len(cases):
        print("driver printed %d lines for %d cases" % (len(texts), len(cases)))
        return 1
    # The form the caller documents stays as it was for plain ids.
    expected = "qvpy:play?hxcommid=ABCD12345_00&titleid=QTVR40210&type=INVITATION_MESSAGE&uid=uid1"
    if texts[0] != expected:
        print("plain launch text changed:", texts[0])
        return 1
    failures = 0
    for (kind, title, comm, key), text in zip(cases, texts):
        parts = urllib.parse.urlsplit(text)
        scheme = "qvpy" if title == b"QTVR40210" else "qvgm"
        pairs = urllib.parse.parse_qsl(parts.query, keep_blank_values=True, strict_parsing=False,
                                       encoding="latin-1")
        got = [(name, value.encode("latin-1")) for name, value in pairs]
        want = [("hxcommid", comm), ("titleid", title), ("type", KIND_TYPES[kind].encode()), ("uid", key)]
        if parts.scheme != scheme or parts.path != "play" or parts.fragment or got != want:
            failures += 1
            if failures < 5:
                print("mismatch:", repr(text), got, want)
        if any(ord(ch) < 0x21 or ord(ch) > 0x7E for ch in text):
            failures += 1
            print("not plain ASCII:", repr(text))
    print("%d launch texts, %d failures" % (len(cases), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
