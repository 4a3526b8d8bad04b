#!/usr/bin/env python3
"""Every byte and every BMP code point of the single-byte charsets against Python's codecs.

Usage: charconv_single_byte.py DUMP_PROGRAM CSCONV

The dump program prints the library's answers; csconv is run once per charset and direction on
the whole repertoire and once on a text with a byte the charset refuses.
"""
import subprocess
import sys

CODECS = {
    "US-ASCII": "ascii", "ISO-8859-1": "latin_1", "ISO-8859-2": "iso8859_2",
    "ISO-8859-3": "iso8859_3", "ISO-8859-4": "iso8859_4", "ISO-8859-5": "iso8859_5",
    "ISO-8859-6": "iso8859_6", "ISO-8859-7": "iso8859_7", "ISO-8859-8": "iso8859_8",
    "ISO-8859-9": "iso8859_9", "ISO-8859-10": "iso8859_10", "Windows-1251": "cp1251",
    "Windows-1252": "cp1252",
}

problems = []


def complain(text):
    problems.append(text)
    if len(problems) <= 20:
        print(text)


def python_decode(codec, byte):
    try:
        return ord(bytes([byte]).decode(codec))
    except UnicodeDecodeError:
        return None


def python_encodable(codec):
    table = {}
    for cp in range(0x10000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        try:
            b = chr(cp).encode(codec)
        except UnicodeEncodeError:
            continue
        table[cp] = b[0]
    return table


def read_dump(program):
    out = subprocess.run([program], check=True, capture_output=True, text=True).stdout
    charsets = {}
    current = None
    for line in out.splitlines():
        parts = line.split()
        if parts[0] == "charset":
            current = {"decode": {}, "encode": {}}
            charsets[parts[1]] = current
        elif parts[0] == "D":
            current["decode"][int(parts[1])] = (parts[2], int(parts[3]))
        elif parts[0] == "E":
            current["encode"][int(parts[1])] = int(parts[2])
    return charsets


# The dispatchers' other unit types, with the Python codec that lays out the same text
# (35 is the machine's order, little-endian here).
UNIT_CODECS = {"8": "utf-8", "17": "utf-16-be", "18": "utf-16-le", "19": "utf-16-le",
               "33": "utf-32-be", "34": "utf-32-le", "35": "utf-32-le"}


def run_csconv(csconv, direction, name, data, unit=None):
    cmd = [csconv, direction, name] + (["--unit", unit] if unit else [])
    p = subprocess.run(cmd, input=data, capture_output=True)
    return p.returncode, p.stdout, p.stderr.decode().strip()


def main():
    dump, csconv = sys.argv[1], sys.argv[2]
    charsets = read_dump(dump)
    for name, codec in CODECS.items():
        got = charsets.get(name)
        if got is None:
            complain("%s: missing from the dump" % name)
            continue
        refused = None
        for byte in range(256):
            expected = python_decode(codec, byte)
            status, value = got["decode"][byte]
            if expected is None:
                want = "InvalidInput" if name == "US-ASCII" else "Unmappable"
                if status != want:
                    complain("%s: byte 0x%02X gives %s, expected %s" % (name, byte, status, want))
                refused = refused if refused is not None else byte
            elif status != "Ok" or value != expected:
                complain("%s: byte 0x%02X gives %s U+%04X, Python U+%04X"
                         % (name, byte, status, value, expected))
        if got["encode"] != python_encodable(codec):
            ours, theirs = got["encode"], python_encodable(codec)
            diff = sorted(set(ours.items()) ^ set(theirs.items()))[:5]
            complain("%s: the encodable code points differ, e.g. %s" % (name, diff))

        # csconv over the whole repertoire (the NUL would end the text, so it is left out).
        repertoire = bytes(b for b in range(1, 256) if python_decode(codec, b) is not None)
        text = repertoire.decode(codec).encode("utf-16-le")
        rc, out, err = run_csconv(csconv, "decode", name, repertoire)
        if rc != 0 or out != text:
            complain("%s: csconv decode of the repertoire failed (%d, %s)" % (name, rc, err))
        rc, out, err = run_csconv(csconv, "encode", name, text)
        if rc != 0 or out != repertoire:
            complain("%s: csconv encode of the repertoire failed (%d, %s)" % (name, rc, err))
        for unit, ucodec in UNIT_CODECS.items():
            utext = repertoire.decode(codec).encode(ucodec)
            rc, out, err = run_csconv(csconv, "decode", name, repertoire, unit)
            if rc != 0 or out != utext:
                complain("%s: csconv decode --unit %s differs (%d, %s)" % (name, unit, rc, err))
            rc, out, err = run_csconv(csconv, "encode", name, utext, unit)
            if rc != 0 or out != repertoire:
                complain("%s: csconv encode --unit %s differs (%d, %s)" % (name, unit, rc, err))
        # A NUL ends the text: what follows it is ignored and the run succeeds.
        rc, out, err = run_csconv(csconv, "decode", name, b"ab\x00\xff\xff")
        if rc != 0 or out != "ab".encode("utf-16-le"):
            complain("%s: csconv did not stop at the NUL (%d, %r)" % (name, rc, err))
        if refused is not None:
            rc, out, err = run_csconv(csconv, "decode", name, b"ab" + bytes([refused]) + b"cd")
            want = "InvalidInput" if name == "US-ASCII" else "Unmappable"
            if rc != 1 or out != "ab".encode("utf-16-le") or err != "error %s at 2" % want:
                complain("%s: csconv on byte 0x%02X gave %d %r %r" % (name, refused, rc, out, err))
        rc, out, err = run_csconv(csconv, "encode", name, "a\u4e00".encode("utf-16-le"))
        if rc != 1 or out != b"a" or err != "error Unmappable at 2":
            complain("%s: csconv encode of U+4E00 gave %d %r %r" % (name, rc, out, err))
    print("%d charsets compared with Python %s codecs: %d problems"
          % (len(CODECS), sys.version.split()[0], len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
