#!/usr/bin/env python3
"""Compares the Japanese, Chinese and Korean charsets of charconv, character by character over
their code spaces, with Python's codecs and glibc iconv.

    charconv_cjk_oracle.py CHECK PROBE

PROBE is the charconv_cjk_probe program (csconv for iso2022jp_glibc); CHECK one of
shift_jis_decode, shift_jis_encode, big5, gb18030, gb2312, euc_kr, iso2022jp_cells,
iso2022jp_glibc. Exit 0 when everything matches, 1 with the differences listed,
77 when glibc lacks the charset.
"""

import ctypes
import ctypes.util
import subprocess
import sys

_libc = ctypes.CDLL(ctypes.util.find_library("c"))
_libc.iconv_open.restype = ctypes.c_void_p
_libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.iconv.restype = ctypes.c_size_t
_libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                        ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                        ctypes.POINTER(ctypes.c_size_t)]


class Iconv:
    """One complete conversion with glibc iconv; None when iconv refuses any of the input."""

    def __init__(self, to, frm):
        self.cd = _libc.iconv_open(to.encode(), frm.encode())
        if self.cd in (None, ctypes.c_void_p(-1).value):
            print("glibc iconv lacks %s or %s" % (to, frm))
            sys.exit(77)

    def __call__(self, data):
        _libc.iconv(self.cd, None, None, None, None)
        inbuf = ctypes.create_string_buffer(bytes(data), len(data))
        inptr = ctypes.c_char_p(ctypes.addressof(inbuf))
        inleft = ctypes.c_size_t(len(data))
        out = ctypes.create_string_buffer(64)
        outptr = ctypes.c_char_p(ctypes.addressof(out))
        outleft = ctypes.c_size_t(64)
        r = _libc.iconv(self.cd, ctypes.byref(inptr), ctypes.byref(inleft), ctypes.byref(outptr),
                        ctypes.byref(outleft))
        if r == ctypes.c_size_t(-1).value or inleft.value != 0:
            return None
        _libc.iconv(self.cd, None, None, ctypes.byref(outptr), ctypes.byref(outleft))
        return out.raw[:64 - outleft.value]


def probe(program, charset, lines):
    """Runs the probe over ("d", bytes) / ("e", code point) requests; returns (status, length,
    value) per request, value a code point or bytes."""
    text = "".join("d %s\n" % data.hex() if kind == "d" else "e %X\n" % data
                   for kind, data in lines)
    out = subprocess.run([program, charset], input=text.encode(), capture_output=True,
                         check=True).stdout.decode().splitlines()
    if len(out) != len(lines):
        raise SystemExit("probe answered %d of %d lines" % (len(out), len(lines)))
    results = []
    for (kind, _), line in zip(lines, out):
        parts = line.split(" ")
        status, length = parts[0], int(parts[1])
        if kind == "d":
            results.append((status, length, int(parts[2], 16)))
        else:
            results.append((status, length, bytes.fromhex(parts[2]) if len(parts) > 2 else b""))
    return results


def python_decode(codec, data):
    try:
        text = data.decode(codec)
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


def python_encode(codec, cp):
    try:
        return chr(cp).encode(codec)
    except UnicodeEncodeError:
        return None


def glibc_decoder(charset):
    conv = Iconv("UTF-32LE", charset)

    def decode(data):
        out = conv(data)
        if out is None or len(out) != 4:
            return None
        return int.from_bytes(out, "little")
    return decode


def glibc_encoder(charset):
    conv = Iconv(charset, "UTF-32LE")
    return lambda cp: conv(cp.to_bytes(4, "little"))


def is_private_use(cp):
    return cp is not None and 0xE000 <= cp <= 0xF8FF


class Report:
    def __init__(self, name):
        self.name = name
        self.failures = []
        self.checked = 0

    def check(self, ok, what):
        self.checked += 1
        if not ok:
            self.failures.append(what)

    def finish(self):
        for line in self.failures[:40]:
            print(line)
        print("%s: %d checked, %d differ" % (self.name, self.checked, len(self.failures)))
        return 1 if self.failures else 0


def compare_decode(report, program, charset, codes, reference, expected_override=None):
    """Decodes each byte string; a character must match the reference, a failure of the
    reference (None) must be Unmappable or InvalidInput here."""
    results = probe(program, charset, [("d", c) for c in codes])
    for data, (status, length, cp) in zip(codes, results):
        want = reference(data)
        if expected_override is not None:
            override = expected_override(data, want)
            if override is not None:
                report.check(status == override, "%s: %s, expected %s" % (data.hex(), status,
                                                                        override))
                continue
        if want is None:
            report.check(status in ("Unmappable", "InvalidInput"),
                         "%s: %s U+%04X, reference refuses it" % (data.hex(), status, cp))
        else:
            report.check(status == "Ok" and cp == want and length == len(data),
                         "%s: %s U+%04X (%d bytes), reference U+%04X" % (data.hex(), status, cp,
                                                                         length, want))


def compare_encode(report, program, charset, cps, reference, expected_override=None):
    results = probe(program, charset, [("e", cp) for cp in cps])
    for cp, (status, length, data) in zip(cps, results):
        want = reference(cp)
        if expected_override is not None:
            override = expected_override(cp, want)
            if override is not None:
                ok = status == override if isinstance(override, str) else data == override
                report.check(ok, "U+%04X: %s %s, expected %s" % (cp, status, data.hex(), override))
                continue
        if want is None:
            report.check(status != "Ok", "U+%04X: %s %s, reference refuses it" % (cp, status,
                                                                                data.hex()))
        else:
            report.check(status == "Ok" and data == want,
                         "U+%04X: %s %s, reference %s" % (cp, status, data.hex(), want.hex()))


BMP = [cp for cp in range(0x10000) if not 0xD800 <= cp <= 0xDFFF]


def shift_jis_codes():
    codes = [bytes([b]) for b in range(0x100)
             if not (0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC)]
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
        for trail in range(0x40, 0xFD):
            if trail != 0x7F:
                codes.append(bytes([lead, trail]))
    return codes


def check_shift_jis_decode(program):
    report = Report("Shift_JIS decode against cp932")

    def override(data, want):
        if len(data) == 1 and data[0] in (0x80, 0xA0, 0xFD, 0xFE, 0xFF):
            return "InvalidInput"
        code = int.from_bytes(data, "big")
        if 0xF040 <= code <= 0xF9FC or code in (0xEEED, 0xEEEE):
            return "Unmappable"
        return None
    compare_decode(report, program, "Shift_JIS", shift_jis_codes(),
                   lambda d: python_decode("cp932", d), override)
    # Bad trails, and a lone lead.
    bad = [bytes([0x81, t]) for t in list(range(0x01, 0x40)) + [0x7F, 0xFD, 0xFE, 0xFF]]
    results = probe(program, "Shift_JIS", [("d", c) for c in bad] + [("d", b"\x81"),
                                                                     ("d", b"\x81\x00")])
    for data, (status, length, _) in zip(bad, results):
        report.check(status == "InvalidInput" and length == 2, "%s: %s %d" % (data.hex(), status,
                                                                          length))
    report.check(results[-2][0] == "Truncated", "81: %s" % results[-2][0])
    report.check(results[-1][:2] == ("InvalidInput", 1), "81 00: %s %d" % results[-1][:2])
    return report.finish()


def check_shift_jis_encode(program):
    report = Report("Shift_JIS encode against cp932")
    mapped_here = {0x2014: b"\x81\x5c", 0x00A5: b"\x81\x8f", 0x203E: b"\x81\x50"}

    def override(cp, want):
        if cp in mapped_here:
            return mapped_here[cp]
        if cp == 0x80:
            return "OutOfRange"
        if 0xF8F0 <= cp <= 0xF8F3 or 0xE000 <= cp <= 0xE757:
            return "Unmappable"
        return None
    compare_encode(report, program, "Shift_JIS", BMP, lambda cp: python_encode("cp932", cp),
                   override)
    return report.finish()


def big5_in_ranges(code):
    return (0xA140 <= code <= 0xA3BF or code == 0xA3E1 or 0xA440 <= code <= 0xC67E
            or 0xC940 <= code <= 0xF9FE)


def check_big5(program):
    report = Report("Big5 against glibc CP950 and Python cp950")
    codes = [bytes([lead, trail]) for lead in range(0x81, 0xFF)
             for trail in list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))]
    glibc = glibc_decoder("CP950")

    def reference(data):
        cp = glibc(data)
        return None if is_private_use(cp) else cp

    def override(data, want):
        return None if big5_in_ranges(int.from_bytes(data, "big")) else "Unmappable"
    compare_decode(report, program, "Big5", codes, reference, override)

    # Encoding gives back the code of every character the ranges hold, as cp950 encodes it;
    # cp950's one-way mappings (a code that decodes to another character) are not made here.
    def encode_reference(cp):
        data = python_encode("cp950", cp)
        if data is None or len(data) != 2:
            return data
        if python_decode("cp950", data) != cp:
            return None
        return data if big5_in_ranges(int.from_bytes(data, "big")) else None
    compare_encode(report, program, "Big5", BMP, encode_reference)
    return report.finish()


def check_gb18030(program):
    report = Report("GB 18030 against Python gb18030")
    codes = [bytes([lead, trail]) for lead in range(0x81, 0xFF)
             for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFF))]
    for index in range(39420):
        b4 = index % 10
        b3 = index // 10 % 126
        b2 = index // 1260 % 10
        b1 = index // 12600
        codes.append(bytes([0x81 + b1, 0x30 + b2, 0x81 + b3, 0x30 + b4]))
    compare_decode(report, program, "GB18030", codes, lambda d: python_decode("gb18030", d))
    compare_encode(report, program, "GB18030", BMP, lambda cp: python_encode("gb18030", cp))
    return report.finish()


def check_gb2312(program):
    report = Report("GB 2312 against Python gb2312")
    codes = [bytes([lead, trail]) for lead in range(0xA1, 0xFF) for trail in range(0xA1, 0xFF)]
    # The table is GB 18030's: two symbols take its forms (U+00B7 and U+2014).
    variants = {b"\xa1\xa4": 0x00B7, b"\xa1\xaa": 0x2014}
    compare_decode(report, program, "GB2312", codes,
                   lambda d: variants.get(d, python_decode("gb2312", d)))

    def encode_reference(cp):
        if cp in (0x00B7, 0x2014):
            return {0x00B7: b"\xa1\xa4", 0x2014: b"\xa1\xaa"}[cp]
        if cp in (0x30FB, 0x2015):
            return None
        return python_encode("gb2312", cp)
    compare_encode(report, program, "GB2312", BMP, encode_reference)
    return report.finish()


def check_euc_kr(program):
    report = Report("EUC-KR against glibc EUC-KR")
    codes = [bytes([lead, trail]) for lead in range(0xA1, 0xFF) for trail in range(0xA1, 0xFF)]
    compare_decode(report, program, "EUC-KR", codes, glibc_decoder("EUC-KR"))
    encoder = glibc_encoder("EUC-KR")
    decoder = glibc_decoder("EUC-KR")

    def reference(cp):
        # glibc's one-way mappings (U+20A9 to the code of U+FFE6) are not made here.
        data = encoder(cp)
        return data if data is not None and decoder(data) == cp else None

    def override(cp, want):
        # glibc passes 0x0E and the C1 controls through; here SO, SS2 and SS3 are refused.
        if cp in (0x0E, 0x8E, 0x8F):
            return "Unmappable"
        return None
    compare_encode(report, program, "EUC-KR", BMP, reference, override)
    return report.finish()


def check_iso2022jp_cells(program):
    """Every ESC $ B cell against ICU's uconv; a cell uconv substitutes is unmapped here."""
    report = Report("ISO-2022-JP cells against uconv")
    cells = [(row, cell) for row in range(1, 95) for cell in range(1, 95)]
    text = b"".join(b"\x1b$B" + bytes([row + 0x20, cell + 0x20]) + b"\x1b(B\n"
                    for row, cell in cells)
    try:
        out = subprocess.run(["uconv", "--from-callback", "substitute", "-f", "ISO-2022-JP",
                              "-t", "UTF-32LE"], input=text, capture_output=True, check=True).stdout
    except FileNotFoundError:
        print("uconv is missing")
        return 77
    values = [int.from_bytes(out[i:i + 4], "little") for i in range(0, len(out), 4)]
    lines = []
    current = []
    for v in values:
        if v == 0x0A:
            lines.append(current)
            current = []
        else:
            current.append(v)
    if len(lines) != len(cells):
        raise SystemExit("uconv gave %d lines for %d cells" % (len(lines), len(cells)))
    requests = [("d", b"\x1b$B" + bytes([row + 0x20, cell + 0x20]) + b"\x1b(B")
                for row, cell in cells]
    results = probe(program, "ISO-2022-JP", requests)
    for (row, cell), want, (status, length, cp) in zip(cells, lines, results):
        where = "1-%d-%d" % (row, cell)
        if len(want) != 1 or want[0] in (0xFFFD, 0x1A):
            report.check(status == "Unmappable", "%s: %s U+%04X, uconv substitutes" % (where,
                                                                                    status, cp))
        else:
            report.check(status == "Ok" and cp == want[0] and length == 8,
                         "%s: %s U+%04X, uconv U+%04X" % (where, status, cp, want[0]))
    return report.finish()


def check_iso2022jp_glibc(csconv):
    """Japanese text of JIS X 0208 characters and ASCII encodes byte for byte as glibc's
    ISO-2022-JP encoder writes it, and decodes back."""
    report = Report("ISO-2022-JP output against glibc")
    # The JIS X 0208 characters whose code point this library and glibc agree on: rows 1 and 2
    # take the Microsoft forms here, so the seven characters that differ are left out.
    microsoft = {0x2014, 0x2016, 0x2212, 0x301C, 0xA2, 0xA3, 0xAC, 0xA5, 0x203E}
    chars = []
    for row in range(1, 95):
        for cell in range(1, 95):
            t = python_decode("euc_jp", bytes([row + 0xA0, cell + 0xA0]))
            if t is not None and t not in microsoft:
                chars.append(chr(t))
    pieces = []
    for i in range(0, len(chars), 37):
        pieces.append("".join(chars[i:i + 37]))
        pieces.append(" ASCII text %d\n" % i)
    text = "".join(pieces)
    want = subprocess.run(["iconv", "-f", "UTF-8", "-t", "ISO-2022-JP"], input=text.encode(),
                          capture_output=True, check=True).stdout
    got = subprocess.run([csconv, "encode", "ISO-2022-JP"], input=text.encode("utf-16-le"),
                         capture_output=True)
    report.check(got.returncode == 0, "csconv encode failed: %s" % got.stderr.decode().strip())
    report.check(got.stdout == want, "encoded bytes differ from glibc's (%d and %d bytes)"
                 % (len(got.stdout), len(want)))
    back = subprocess.run([csconv, "decode", "ISO-2022-JP"], input=want, capture_output=True)
    report.check(back.returncode == 0 and back.stdout == text.encode("utf-16-le"),
                 "glibc's bytes do not decode back to the text: %s" % back.stderr.decode().strip())
    return report.finish()


CHECKS = {
    "iso2022jp_cells": check_iso2022jp_cells,
    "iso2022jp_glibc": check_iso2022jp_glibc,
    "shift_jis_decode": check_shift_jis_decode,
    "shift_jis_encode": check_shift_jis_encode,
    "big5": check_big5,
    "gb18030": check_gb18030,
    "gb2312": check_gb2312,
    "euc_kr": check_euc_kr,
}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in CHECKS:
        print(__doc__)
        sys.exit(2)
    sys.exit(CHECKS[sys.argv[1]](sys.argv[2]))
