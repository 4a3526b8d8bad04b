#!/usr/bin/env python3
"""Compares the modified UTF-7 of mailbox names (RFC 3501 section 5.1.3) written and read by the
mail charset front end with glibc iconv (UTF-7-IMAP) and ICU's uconv (IMAP-mailbox-name).

    charconv_front_oracle.py PROBE CSCONV

PROBE is charconv_front_probe, CSCONV the csconv program. Random BMP names are encoded by all
three (same bytes) and read back by all three (same text); then the inputs on which the front
end differs from the tools on purpose are checked against what the front end must do.
Exit 0 when everything holds, 1 with the differences listed, 77 when a tool is missing.
"""

import random
import re
import shutil
import subprocess
import sys

SEPARATOR = "|"  # printable: it closes every base64 run, so names encode independently
NAMES = 4000
MAX_UNITS = 256  # the front end's limit for one name


def run(cmd, data):
    p = subprocess.run(cmd, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return p.returncode, p.stdout, p.stderr


def random_unit(rng):
    pick = rng.random()
    if pick < 0.35:
        c = rng.randrange(0x20, 0x7F)
        return "&" if c == ord(SEPARATOR) else chr(c)
    if pick < 0.45:
        return chr(rng.choice(list(range(0x01, 0x20)) + [0x7F]))
    if pick < 0.60:
        return chr(rng.randrange(0x80, 0x100))
    while True:
        c = rng.randrange(0x100, 0x10000)
        if not 0xD800 <= c <= 0xDFFF:
            return chr(c)


def random_names(rng):
    names = ["", "&", "&&-", "-&-", "a" * MAX_UNITS, "\u00e9" * MAX_UNITS, "\u65e5\u672c"]
    while len(names) < NAMES:
        n = rng.choice([rng.randrange(0, 8), rng.randrange(0, 40), rng.randrange(0, MAX_UNITS + 1)])
        names.append("".join(random_unit(rng) for _ in range(n)))
    return names


def first_difference(names, ours, theirs, sep):
    a = ours.split(sep)
    b = theirs.split(sep)
    for i, name in enumerate(names):
        x = a[i] if i < len(a) else None
        y = b[i] if i < len(b) else None
        if x != y:
            return "name %d %r: ours %r, tool %r" % (i, name[:40], (x or "")[:80], (y or "")[:80])
    return "lengths %d and %d" % (len(ours), len(theirs))


def compare_random(probe, failures):
    rng = random.Random(20261226)
    names = random_names(rng)
    text = SEPARATOR.join(names)
    utf16 = text.encode("utf-16-le")

    rc, ours, err = run([probe, "encode"], utf16)
    if rc != 0:
        failures.append("front end failed to encode: %s" % err.decode(errors="replace")[:400])
        return
    tools = {
        "iconv": (["iconv", "-f", "UTF-16LE", "-t", "UTF-7-IMAP"],
                  ["iconv", "-f", "UTF-7-IMAP", "-t", "UTF-16LE"]),
        "uconv": (["uconv", "-f", "UTF-16LE", "-t", "IMAP-mailbox-name", "--to-callback", "stop"],
                  ["uconv", "-f", "IMAP-mailbox-name", "-t", "UTF-16LE", "--from-callback", "stop"]),
    }
    for tool, (encode, decode) in tools.items():
        trc, theirs, terr = run(encode, utf16)
        if trc != 0:
            failures.append("%s failed to encode: %s" % (tool, terr.decode(errors="replace")[:200]))
        elif theirs != ours:
            failures.append("%s encodes differently: %s" % (
                tool, first_difference(names, ours.decode("latin-1"), theirs.decode("latin-1"), SEPARATOR)))
        trc, back, terr = run(decode, ours)
        if trc != 0 or back != utf16:
            failures.append("%s reads the front end's names differently (rc %d): %s" % (
                tool, trc, first_difference(names, text, back.decode("utf-16-le", errors="replace"),
                                            SEPARATOR)))

    rc, back, err = run([probe, "decode"], ours)
    if rc != 0 or back != utf16:
        failures.append("front end reads its own names differently (rc %d): %s %s" % (
            rc, err.decode(errors="replace")[:200],
            first_difference(names, text, back.decode("utf-16-le", errors="replace"), SEPARATOR)))
    print("compared %d names (%d bytes of modified UTF-7)" % (len(names), len(ours)))


# Inputs on which the front end differs from the tools on purpose: (what, from id, to id,
# input bytes, expected code, expected output bytes, the tool command that behaves otherwise).
ICONV_DECODE = ["iconv", "-f", "UTF-7-IMAP", "-t", "UTF-16LE"]
ICONV_ENCODE = ["iconv", "-f", "UTF-16LE", "-t", "UTF-7-IMAP"]
DIFFERENCES = [
    ("an 8-bit byte reads as its own unit", 6, 1, b"caf\xe9", 1, "caf\u00e9".encode("utf-16-le"),
     ICONV_DECODE),
    ("a control byte reads as its own unit", 6, 1, b"a\x01", 1, "a\x01".encode("utf-16-le"),
     ICONV_DECODE),
    ("leftover bits of a run are ignored", 6, 1, b"&AOl-", 1, "\u00e9".encode("utf-16-le"),
     ICONV_DECODE),
    ("a run without its hyphen is refused", 6, 1, b"a&AOk", -1, b"", ICONV_DECODE),
    ("a run of an odd byte count is refused", 6, 1, b"&AAAA-", -1, b"", None),
    ("a surrogate pair in a run can't be held", 6, 1, b"&2D3eAA-", -21, b"", ICONV_DECODE),
    ("a character above U+FFFF can't be named", 1, 6, "a\U0001F600".encode("utf-16-le"), -21, b"",
     ICONV_ENCODE),
    ("a name of 257 units is refused", 1, 6, ("a" * 257).encode("utf-16-le"), -1, b"",
     ICONV_ENCODE),
]


def check_differences(csconv, failures):
    for what, frm, to, data, code, expected, tool in DIFFERENCES:
        rc, out, err = run([csconv, "front", str(frm), str(to)], data)
        # A failure ends standard error with "error CODE (NAME)"; success exits 0.
        found = re.search(r"^error (-?\d+) \(", err.decode(), re.MULTILINE)
        got = int(found.group(1)) if found else (1 if rc == 0 else None)
        if got != code or (code == 1 and out != expected):
            failures.append("%s: front end gave %s %r, expected %d %r" % (what, got, out, code, expected))
        if tool is not None:
            trc, tout, _ = run(tool, data)
            same = (trc == 0) == (code == 1) and (code != 1 or tout == expected)
            print("%s: front end %d, %s %s" % (what, code, tool[0],
                                               "agrees" if same else "differs (rc %d)" % trc))


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    for tool in ("iconv", "uconv"):
        if shutil.which(tool) is None:
            print("%s is missing" % tool)
            return 77
    rc, _, _ = run(["iconv", "-f", "UTF-16LE", "-t", "UTF-7-IMAP"], b"a\x00")
    if rc != 0:
        print("glibc iconv lacks UTF-7-IMAP")
        return 77
    failures = []
    compare_random(sys.argv[1], failures)
    check_differences(sys.argv[2], failures)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
