#!/usr/bin/env python3
"""csconv against the iconv program: UTF-8 and UTF-16BE to UCS-2LE and back.

Usage: charconv_csconv_iconv.py CSCONV

For a mixed corpus and a few hundred short random byte strings without NUL, `csconv decode`
must write the same bytes as `iconv -t UCS-2LE` and fail at the same input offset; `csconv
encode` of that output must give back the input up to the failure, as `iconv -f UCS-2LE` does.
"""
import random
import re
import shutil
import subprocess
import sys

problems = []


def complain(text):
    problems.append(text)
    if len(problems) <= 15:
        print(text)


def run(cmd, data):
    p = subprocess.run(cmd, input=data, capture_output=True)
    return p.returncode, p.stdout, p.stderr.decode(errors="replace").strip()


def prefix_length(ucs2, charset):
    """Input bytes that the characters of a UCS-2LE output took in `charset`."""
    text = ucs2.decode("utf-16-le")
    return len(text.encode("utf-8" if charset == "UTF-8" else "utf-16-be"))


def compare(csconv, charset, data):
    irc, iout, _ = run(["iconv", "-f", charset, "-t", "UCS-2LE"], data)
    crc, cout, cerr = run([csconv, "decode", charset], data)
    label = "%s %s" % (charset, data.hex(" "))
    if cout != iout:
        complain("%s: csconv wrote %s, iconv %s" % (label, cout.hex(" "), iout.hex(" ")))
        return
    if (crc == 0) != (irc == 0):
        complain("%s: csconv exit %d (%s), iconv exit %d" % (label, crc, cerr, irc))
        return
    offset = prefix_length(iout, charset)
    if crc != 0:
        m = re.fullmatch(r"error (\w+) at (\d+)", cerr)
        if crc != 1 or m is None or int(m.group(2)) != offset:
            complain("%s: csconv said %r (exit %d), iconv failed at %d" % (label, cerr, crc, offset))
    # Back to the charset: the input up to the failure.
    brc, bout, berr = run([csconv, "encode", charset], iout)
    irc2, iback, _ = run(["iconv", "-f", "UCS-2LE", "-t", charset], iout)
    if brc != 0 or bout != data[:offset] or bout != iback:
        complain("%s: encode back gave %s (%s), expected %s" % (label, bout.hex(" "), berr,
                                                             data[:offset].hex(" ")))


def main():
    if shutil.which("iconv") is None:
        print("iconv is not installed")
        return 77
    csconv = sys.argv[1]
    corpus = ("Mail from a friend: Grüße, Привет, 日本語です。你好，世界 안녕 αβγ € 100\n" * 300)
    compare(csconv, "UTF-8", corpus.encode("utf-8"))
    compare(csconv, "UTF-16BE", corpus.encode("utf-16-be"))
    compare(csconv, "UTF-8", corpus.encode("utf-8") + "\U0001F600 tail".encode("utf-8"))

    rng = random.Random(2024)
    interesting = [0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xE6, 0xED, 0xEF, 0xF0, 0xF4,
                   0xF5, 0xF8, 0xFC, 0xFE, 0xFF, 0x97, 0xA5, 0xBB]
    for _ in range(300):
        n = rng.randint(1, 10)
        data = bytes(rng.choice(interesting) if rng.random() < 0.7 else rng.randint(1, 255)
                     for _ in range(n))
        compare(csconv, "UTF-8", data)
    for _ in range(150):
        units = []
        for _ in range(rng.randint(1, 6)):
            r = rng.random()
            units.append(rng.randint(0xD800, 0xDFFF) if r < 0.3 else
                         rng.choice([0xFEFF, 0xFFFE, 0x0041]) if r < 0.4 else
                         rng.randint(1, 0xFFFF))
        data = b"".join(u.to_bytes(2, "big") for u in units)
        if rng.random() < 0.2:
            data = data[:-1]
        compare(csconv, "UTF-16BE", data)
    print("csconv against iconv: %d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
