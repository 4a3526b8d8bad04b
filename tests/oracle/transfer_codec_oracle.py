#!/usr/bin/env python3
"""Compares mimetool's transfer codecs with Python's own on random buffers.

usage: transfer_codec_oracle.py MIMETOOL encode|decode CODEC [COUNT]

encode: mimetool encodes, Python decodes, and the decoded bytes must equal the
input; the line structure is checked by rule (Python's decoders would not
notice a line that is too long or ends in a blank).
decode: Python encodes, mimetool decodes, byte for byte.
Exit 0 on agreement, 1 on the first disagreement, 77 when a module is missing.
"""
import os
import zlib
import random
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

try:
    import base64
    import binascii
    import quopri
    import urllib.parse
except ImportError as missing:  # pragma: no cover
    print(f"skipped: {missing}")
    sys.exit(77)


def random_buffer(rng):
    """Binary, text-like and blank-heavy buffers of 1 to 4,000 bytes."""
    n = rng.choice([rng.randint(1, 8), rng.randint(1, 100), rng.randint(50, 400), rng.randint(1, 4000)])
    kind = rng.random()
    if kind < 0.4:
        return bytes(rng.getrandbits(8) for _ in range(n))
    if kind < 0.8:
        alphabet = b"abcdefghijklmnopqrstuvwxyz  \t=?_.\r\n" + bytes([0xC3, 0xA9, 0x7F, 0x00])
        return bytes(rng.choice(alphabet) for _ in range(n))
    # Runs of letters, spaces and CR LF line breaks at every column.
    out = bytearray()
    while len(out) < n:
        out += b"a" * rng.randint(0, 80) + rng.choice([b" ", b"  ", b"\t", b" \r\n", b"\r\n", b"\n", b"\r", b"="])
    return bytes(out[:n])


def run_tool(tool, direction, codec, data):
    proc = subprocess.run([tool, direction, codec], input=data, capture_output=True, timeout=60)
    return proc.returncode, proc.stdout, proc.stderr.decode(errors="replace").strip()


def lines_of(text):
    return text.split(b"\r\n")


def check_base64_lines(encoded, data, breaks):
    if not breaks:
        assert b"\r" not in encoded and b"\n" not in encoded, "line break in unbroken base64"
        return
    lines = lines_of(encoded)
    groups = len(data) // 3
    for i, line in enumerate(lines[:-1]):
        assert len(line) == 76, f"line {i} has {len(line)} characters"
    assert len(lines[-1]) <= 76, "last line too long"
    # The 19th full group ends its line, also when it is the last full one.
    assert (len(lines) - 1) == groups // 19, f"{len(lines) - 1} line breaks for {groups} groups"


def check_qp_lines(encoded):
    for i, line in enumerate(lines_of(encoded)):
        assert len(line) <= 76, f"line {i} has {len(line)} characters"
        assert not line.endswith(b" ") and not line.endswith(b"\t"), f"line {i} ends in a blank: {line!r}"
        assert b"\r" not in line and b"\n" not in line, f"bare line-break byte in line {i}"
        assert all(33 <= c <= 126 or c in (32, 9) for c in line), f"unsafe byte in line {i}"


def python_decode(codec, encoded, data):
    if codec == "base64":
        return base64.b64decode(encoded.replace(b"\r\n", b""), validate=True)
    if codec == "base64-nobreak":
        return base64.b64decode(encoded, validate=True)
    if codec == "mbase64":
        assert b"=" not in encoded, "padding in modified base64"
        padded = encoded.replace(b",", b"/") + b"=" * (-len(encoded) % 4)
        return base64.b64decode(padded, validate=True)
    if codec == "qp":
        a = quopri.decodestring(encoded)
        b = binascii.a2b_qp(encoded)
        assert a == b, "quopri and binascii disagree"
        return a
    raise ValueError(codec)


def python_encode(codec, data, rng):
    if codec == "base64":
        if rng.random() < 0.5:
            text = base64.encodebytes(data)  # 76-character lines ending in LF
            return text.replace(b"\n", b"\r\n") if rng.random() < 0.5 else text
        # Wrapped at any width, a group split across lines, blanks before the line ends
        # (RFC 2045 section 6.8: a decoder ignores them).
        flat = base64.b64encode(data)
        width = rng.randint(1, 100)
        end = rng.choice([b"\r\n", b"\n", b" \r\n", b"\t\r\n", b"  \n", b"\r\n "])
        return b"".join(flat[i:i + width] + end for i in range(0, len(flat), width))
    if codec == "mbase64":
        return base64.b64encode(data).replace(b"/", b",").rstrip(b"=")
    if codec == "qp":
        # Text mode rewrites line breaks to the style of the first one, so it
        # is byte-exact only for data without CR.
        if b"\r" not in data and rng.random() < 0.5:
            return quopri.encodestring(data)
        return binascii.b2a_qp(data, quotetabs=rng.random() < 0.5, istext=False)
    if codec == "qp-header":
        # One encoded word: the soft line breaks go.
        return binascii.b2a_qp(data, header=True, istext=False).replace(b"=\n", b"")
    if codec == "percent":
        return urllib.parse.quote_from_bytes(data, safe=rng.choice(["", "/", "abc"])).encode()
    if codec == "uu":
        lines = b"".join(binascii.b2a_uu(data[i:i + 45], backtick=rng.random() < 0.5)
                         for i in range(0, len(data), 45))
        if rng.random() < 0.5:
            return b"begin 644 data.bin\n" + lines + b"`\nend\n"
        return lines + b"`\n"
    raise ValueError(codec)


def compare(tool, direction, codec, seed):
    rng = random.Random(seed)
    data = random_buffer(rng)
    if codec == "qp-header":
        # The Q form carries no line breaks.
        data = data.replace(b"\r", b"").replace(b"\n", b"")
        if not data:
            data = b"x"
    if direction == "encode":
        rc, out, err = run_tool(tool, "encode", codec, data)
        if rc != 0:
            return f"seed {seed}: mimetool encode {codec} failed ({err}) on {data[:60]!r}"
        try:
            if codec.startswith("base64"):
                check_base64_lines(out, data, codec == "base64")
            if codec == "qp":
                check_qp_lines(out)
            decoded = python_decode(codec, out, data)
        except (AssertionError, binascii.Error, ValueError) as problem:
            return f"seed {seed}: {problem}; input {data[:60]!r} encoded {out[:120]!r}"
        if decoded != data:
            return f"seed {seed}: decoded {decoded[:60]!r} differs from {data[:60]!r} (encoded {out[:120]!r})"
        return None
    encoded = python_encode(codec, data, rng)
    rc, out, err = run_tool(tool, "decode", codec, encoded)
    if rc != 0:
        return f"seed {seed}: mimetool decode {codec} failed ({err}) on {encoded[:120]!r}"
    if out != data:
        return f"seed {seed}: decoded {out[:60]!r} differs from {data[:60]!r} (encoded {encoded[:120]!r})"
    return None


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    tool, direction, codec = sys.argv[1:4]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else int(os.environ.get("QEL_ORACLE_COUNT", "1000"))
    base = zlib.crc32(f"{direction} {codec}".encode()) & 0xFFFF
    with ThreadPoolExecutor(max_workers=4) as pool:
        for problem in pool.map(lambda i: compare(tool, direction, codec, base * 100000 + i), range(count)):
            if problem is not None:
                print(f"{direction} {codec}: {problem}")
                return 1
    print(f"{direction} {codec}: {count} buffers agree with Python")
    return 0


if __name__ == "__main__":
    sys.exit(main())
