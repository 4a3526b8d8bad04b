"""Japanese, Chinese and Korean tables for tools/gen_charset_tables.py.

Each job reads one trusted converter on this machine cell by cell, checks the counts the
library relies on, and renders a header and a source for charconv/generated/:

    jis_tables        JIS X 0213 plane 1 from glibc iconv "EUC-JISX0213"; the cells JIS X 0208
                      defines from Python "euc_jp"; NEC row 13 cells 80-92 and the IBM
                      extensions from Python "cp932"
    big5_tables       Python "cp950" in the ranges the Big5 converter maps
    gb18030_tables    Python "gb18030" (the 2000 edition)
    euc_kr_tables     glibc iconv "EUC-KR" (KS X 1001:2002)
"""

import ctypes
import ctypes.util
import sys

GENERATOR = "tools/gen_charset_tables.py (tools/charset_tables/cjk.py)"
PYTHON = "Python %d.%d.%d" % sys.version_info[:3]

_libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
_libc.iconv_open.restype = ctypes.c_void_p
_libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.iconv.restype = ctypes.c_size_t
_libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                        ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                        ctypes.POINTER(ctypes.c_size_t)]
_libc.iconv_close.argtypes = [ctypes.c_void_p]
_libc.gnu_get_libc_version.restype = ctypes.c_char_p
GLIBC = "glibc %s" % _libc.gnu_get_libc_version().decode()
_FAILED = ctypes.c_size_t(-1).value


class GlibcDecoder:
    """Decodes one complete byte sequence with glibc iconv; None when iconv refuses it."""

    def __init__(self, charset):
        self.cd = _libc.iconv_open(b"UTF-32LE", charset.encode())
        if self.cd in (None, ctypes.c_void_p(-1).value):
            raise SystemExit("glibc iconv has no %s" % charset)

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
        if r == _FAILED or inleft.value != 0:
            return None
        _libc.iconv(self.cd, None, None, ctypes.byref(outptr), ctypes.byref(outleft))
        return out.raw[:64 - outleft.value].decode("utf-32le")


def python_decode(codec, data):
    try:
        return data.decode(codec)
    except UnicodeDecodeError:
        return None


def expect(what, got, want, why=None):
    """Stops the generator when a count differs, unless the difference is explained."""
    if got != want and why is None:
        raise SystemExit("%s: %d, expected %d" % (what, got, want))


def array(ctype, name, values, fmt, per_line=12):
    lines = ["const %s %s[%d] = {" % (ctype, name, len(values))]
    for i in range(0, len(values), per_line):
        lines.append("    " + " ".join((fmt + ",") % v for v in values[i:i + per_line]))
    lines.append("};")
    return "\n".join(lines)


def u16(name, values, per_line=12):
    return array("uint16_t", name, values, "0x%04X", per_line)


def pairs(ctype, name, items, per_line=6):
    lines = ["const %s %s[%d] = {" % (ctype, name, len(items))]
    for i in range(0, len(items), per_line):
        lines.append("    " + " ".join("{0x%04X, 0x%04X}," % p for p in items[i:i + per_line]))
    lines.append("};")
    return "\n".join(lines)


def render(stem, head, declarations, definitions, include_types=None):
    header = head + ["#pragma once", "", "#include <cstdint>", ""]
    if include_types:
        header += [include_types, ""]
    header += ["namespace charconv::generated {", ""] + declarations + [
        "", "}  // namespace charconv::generated", ""]
    source = head + ['#include "charconv/generated/%s.h"' % stem, "",
                     "namespace charconv::generated {", ""]
    for d in definitions:
        source += [d, ""]
    source += ["}  // namespace charconv::generated", ""]
    return {stem + ".h": "\n".join(header), stem + ".cpp": "\n".join(source)}


PAIR_TYPE = ("// A {key, value} pair of 16-bit codes; a table of them is sorted by key.\n"
             "struct CodePair {\n    uint16_t key;\n    uint16_t value;\n};")


def linear_ranges(mapping, first_key, end_key):
    """Linear ranges {key, value}: a key starts a run of consecutive values up to the next key;
    value 0 marks a run of unmapped keys. `mapping` is {key: value} over [first_key, end_key)."""
    out = []
    key = first_key
    while key < end_key:
        value = mapping.get(key, 0)
        start = key
        key += 1
        if value == 0:
            while key < end_key and mapping.get(key, 0) == 0:
                key += 1
        else:
            while key < end_key and mapping.get(key, 0) == value + (key - start):
                key += 1
        out.append((start, value))
    return out


def compressed_pairs(mapping):
    """Compressed pairs: a single {key, value}, or {first key, first value} followed by
    {0, last value} for a run where keys and values both step by one."""
    keys = sorted(mapping)
    out = []
    i = 0
    while i < len(keys):
        j = i
        while (j + 1 < len(keys) and keys[j + 1] == keys[j] + 1
               and mapping[keys[j + 1]] == mapping[keys[j]] + 1):
            j += 1
        out.append((keys[i], mapping[keys[i]]))
        if j > i:
            out.append((0, mapping[keys[j]]))
        i = j + 1
    return out


# ---- Japanese ---------------------------------------------------------------------------------

def shift_jis_bytes(row, cell):
    lead = (row - 1) // 2 + 0x81 if row <= 62 else (row - 63) // 2 + 0xE0
    if row % 2:
        trail = cell + 0x3F if cell < 64 else cell + 0x40
    else:
        trail = cell + 0x9E
    return bytes([lead, trail])


def jis_job():
    x0213 = GlibcDecoder("EUC-JISX0213")
    plane1 = {}
    for row in range(1, 95):
        for cell in range(1, 95):
            text = x0213(bytes([row + 0xA0, cell + 0xA0]))
            if text is not None:
                plane1[(row, cell)] = text
    plane2_supplementary = 0
    plane2_bmp = []
    for row in range(1, 95):
        for cell in range(1, 95):
            text = x0213(bytes([0x8F, row + 0xA0, cell + 0xA0]))
            if text is not None and len(text) == 1:
                if ord(text) > 0xFFFF:
                    plane2_supplementary += 1
                else:
                    plane2_bmp.append(text)

    defined = {}
    for row in range(1, 95):
        for cell in range(1, 95):
            text = python_decode("euc_jp", bytes([row + 0xA0, cell + 0xA0]))
            if text is not None:
                defined[(row, cell)] = text
    expect("JIS X 0208 cells (euc_jp)", len(defined), 6879)
    for key, text in defined.items():
        if key not in plane1:
            raise SystemExit("JIS X 0208 cell %d-%d is missing from EUC-JISX0213" % key)
        if plane1[key] != text and key != (1, 29):
            raise SystemExit("JIS X 0208 cell %d-%d differs between euc_jp and EUC-JISX0213" % key)
    if plane1[(1, 29)] != "\u2014" or plane1[(1, 32)] != "\uff3c":
        raise SystemExit("EUC-JISX0213: 1-1-29 or 1-1-32 is not the expected character")

    supplementary = []
    sequences = 0
    table = []
    for row in range(1, 95):
        for cell in range(1, 95):
            text = plane1.get((row, cell))
            if text is None:
                table.append(0)
            elif len(text) > 1:
                table.append(0xDFFF)
                sequences += 1
            elif ord(text) > 0xFFFF:
                table.append(0xD800 + len(supplementary))
                supplementary.append(ord(text))
            else:
                table.append(ord(text))
    expect("characters above U+FFFF in both planes", len(supplementary) + plane2_supplementary,
           303)

    mask = []
    for row in range(1, 95):
        bits = 0
        for cell in range(1, 95):
            if (row, cell) in defined:
                bits |= 1 << (cell - 1)
        mask += [(bits >> (8 * i)) & 0xFF for i in range(12)]

    nec = []
    for cell in range(80, 93):
        text = python_decode("cp932", shift_jis_bytes(13, cell))
        nec.append(ord(text) if text else 0)

    ibm = []
    for code in range(0xFA40, 0xFC4C):
        text = python_decode("cp932", bytes([code >> 8, code & 0xFF]))
        if text is not None:
            ibm.append(ord(text))
    expect("IBM extension characters (cp932 0xFA40-0xFC4B)", len(ibm), 388)
    # The IBM table is indexed by rows 115-119 without gaps.
    for i, cp in enumerate(ibm):
        row, cell = 115 + i // 94, i % 94 + 1
        text = python_decode("cp932", shift_jis_bytes(row, cell))
        if text is None or ord(text) != cp:
            raise SystemExit("IBM extension index %d is not row %d cell %d" % (i, row, cell))
    ibm_sorted = sorted(range(len(ibm)), key=lambda i: (ibm[i], i))
    ibm_bits = [0] * 8192
    for cp in ibm:
        ibm_bits[cp // 8] |= 1 << (cp % 8)

    # Unicode to JIS: JIS X 0208 cells first, then NEC row 13, then the other JIS X 0213
    # additions; within each class the lowest code wins. A JIS code is plane << 14 | row << 7 |
    # cell.
    def code(row, cell):
        return 1 << 14 | row << 7 | cell

    reverse = {}
    candidates = []
    for (row, cell), text in plane1.items():
        if len(text) != 1 or ord(text) > 0xFFFF:
            continue
        klass = 0 if (row, cell) in defined else 1 if row == 13 else 2
        candidates.append((klass, code(row, cell), ord(text)))
    for i, cp in enumerate(nec):
        if cp:
            candidates.append((1, code(13, 80 + i), cp))
    for _, jis, cp in sorted(candidates):
        reverse.setdefault(cp, jis)

    def direct(start, count):
        return [reverse.get(start + i, 0) for i in range(count)]

    from_3000 = direct(0x3000, 0x100)
    from_4e00 = direct(0x4E00, 0x5200)
    from_ff01 = direct(0xFF01, 0x60)
    general = sorted((cp, jis) for cp, jis in reverse.items()
                     if not (0x3000 <= cp <= 0x30FF or 0x4E00 <= cp <= 0x9FFF
                             or 0xFF01 <= cp <= 0xFF60))

    def outside_direct(cp):
        return not (0x3000 <= cp <= 0x30FF or 0x4E00 <= cp <= 0x9FFF or 0xFF01 <= cp <= 0xFF60)
    plane2_general = len({ord(t) for t in plane2_bmp if outside_direct(ord(t))} - set(reverse))
    if general[0][0] != 0xA0:
        raise SystemExit("the general reverse list does not start at U+00A0")

    head = ["// Generated by %s; do not edit." % GENERATOR,
            "// Sources: %s iconv \"EUC-JISX0213\" (JIS X 0213 plane 1), %s codecs \"euc_jp\""
            % (GLIBC, PYTHON),
            "// (the cells JIS X 0208 defines: %d) and \"cp932\" (NEC row 13 cells 80-92, %d IBM"
            % (len(defined), len(ibm)),
            "// extension characters). EUC-JISX0213 is used because it keeps 1-1-29 as U+2014 and",
            "// 1-1-32 as U+FF3C, the standard's own mapping.",
            "// Counts: plane 1 has %d characters above U+FFFF and plane 2 %d, %d in all; plane 2"
            % (len(supplementary), plane2_supplementary,
               len(supplementary) + plane2_supplementary),
            "// is not carried, since no descriptor enables JIS X 0213 plane 2. %d plane-1 cells hold"
            % sequences,
            "// a sequence of two code points and are stored as 0xDFFF (defined, not decodable to",
            "// one character). The general reverse list has %d pairs: the plane-1 characters" % len(general),
            "// outside the direct ranges, NEC row 13 included, where the original layout has 1,082:",
            "// that count also takes in plane-2 characters, which are left out here with plane 2",
            "// (with its %d BMP characters outside the direct ranges the list would hold %d, near the"
            % (plane2_general, len(general) + plane2_general),
            "// stated figure; the JIS X 0213 edition behind that figure is not known here)."]
    decl = [
        "// JIS X 0213 plane 1, index (row - 1) * 94 + cell - 1: the code point, 0 undefined,",
        "// 0xD800 + i for kJisPlane1Supplementary[i], 0xDFFF for a two-code-point cell.",
        "extern const uint16_t kJisPlane1[8836];",
        "extern const uint32_t kJisPlane1Supplementary[%d];" % len(supplementary),
        "inline constexpr uint16_t kJisPlane1Sequence = 0xDFFF;",
        "// Cells JIS X 0208 defines: bit (cell - 1) of the 12 bytes of row - 1, least significant",
        "// byte first.",
        "extern const uint8_t kJis0208Cells[1128];",
        "// NEC row 13, cells 80 to 92.",
        "extern const uint16_t kJisRow13Nec[13];",
        "// IBM extensions, rows 115-119 in order (index (row - 115) * 94 + cell - 1).",
        "inline constexpr uint32_t kIbmExtensionCount = %d;" % len(ibm),
        "extern const uint16_t kIbmExtension[%d];" % len(ibm),
        "// Bit (code point % 8) of byte code point / 8: the BMP code point is an IBM extension",
        "// character.",
        "extern const uint8_t kIbmExtensionBits[8192];",
        "// Indices into kIbmExtension sorted by code point.",
        "extern const uint16_t kIbmExtensionByCodePoint[%d];" % len(ibm),
        "// Unicode to JIS code (plane << 14 | row << 7 | cell), 0 none.",
        "extern const uint16_t kJisFromU3000[256];",
        "extern const uint16_t kJisFromU4E00[20992];",
        "extern const uint16_t kJisFromUFF01[96];",
        "// Every other BMP code point: {code point, JIS code} sorted by code point.",
        "inline constexpr uint32_t kJisGeneralCount = %d;" % len(general),
        "extern const CodePair kJisGeneral[%d];" % len(general),
    ]
    defs = [
        u16("kJisPlane1", table),
        array("uint32_t", "kJisPlane1Supplementary", supplementary, "0x%05X", 8),
        array("uint8_t", "kJis0208Cells", mask, "0x%02X", 12),
        u16("kJisRow13Nec", nec),
        u16("kIbmExtension", ibm),
        array("uint8_t", "kIbmExtensionBits", ibm_bits, "0x%02X", 16),
        array("uint16_t", "kIbmExtensionByCodePoint", ibm_sorted, "%d", 16),
        u16("kJisFromU3000", from_3000),
        u16("kJisFromU4E00", from_4e00),
        u16("kJisFromUFF01", from_ff01),
        pairs("CodePair", "kJisGeneral", general),
    ]
    return render("jis_tables", head, decl, defs, '#include "charconv/generated/code_pair.h"')


# ---- Big5 -------------------------------------------------------------------------------------

BIG5_FIRST = 0xA140
BIG5_LAST = 0xF9FE


def big5_index(code):
    lead, trail = code >> 8, code & 0xFF
    return (lead - 0xA1) * 157 + (trail - 0x40 if trail < 0x7F else trail - 0x62)


def big5_region(code):
    if 0xA140 <= code <= 0xA3BF:
        return "symbols"
    if 0xA440 <= code <= 0xC67E:
        return "frequent"
    if 0xC940 <= code <= 0xF9D5:
        return "less"
    if 0xF9D6 <= code <= 0xF9FE:
        return "eten"
    return None


def big5_job():
    counts = {"symbols": 0, "frequent": 0, "less": 0, "eten": 0}
    table = [0] * (big5_index(BIG5_LAST) + 1)
    by_region = {k: [] for k in counts}
    for lead in range(0xA1, 0xFA):
        for trail in list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF)):
            code = lead << 8 | trail
            region = big5_region(code)
            if region is None:
                continue
            text = python_decode("cp950", bytes([lead, trail]))
            if text is None:
                continue
            cp = ord(text)
            if 0xE000 <= cp <= 0xF8FF:
                continue
            table[big5_index(code)] = cp
            counts[region] += 1
            by_region[region].append((cp, code))
    expect("Big5 symbols", counts["symbols"], 408)
    expect("Big5 frequent characters", counts["frequent"], 5401)
    expect("Big5 less frequent characters", counts["less"], 7652)
    expect("Big5 ETEN extension", counts["eten"], 41)

    # Unicode to Big5 in the order the encoder searches: for U+4E00-U+FAFF the frequent, then
    # the less frequent characters, then the ETEN hanzi; elsewhere the symbols, then the ETEN
    # extension. The ideographs of the symbol rows (0xA259-0xA261, 0xA2CC-0xA2CE) come last,
    # so that every character the decoder gives can be encoded. The lowest code of a region
    # wins.
    reverse = {}
    for cp, code in sorted(by_region["frequent"]) + sorted(by_region["less"]):
        reverse.setdefault(cp, code)
    for cp, code in sorted(by_region["eten"]):
        if 0x4E00 <= cp <= 0xFAFF:
            reverse.setdefault(cp, code)
    for cp, code in sorted(by_region["symbols"]) + sorted(by_region["eten"]):
        if not 0x4E00 <= cp <= 0xFAFF:
            reverse.setdefault(cp, code)
    for cp, code in sorted(by_region["symbols"]):
        reverse.setdefault(cp, code)
    reverse_list = sorted(reverse.items())
    duplicates = sum(counts.values()) - len(reverse_list)

    head = ["// Generated by %s; do not edit." % GENERATOR,
            "// Source: %s codec \"cp950\" in 0xA140-0xA3BF (%d symbols), 0xA440-0xC67E (%d),"
            % (PYTHON, counts["symbols"], counts["frequent"]),
            "// 0xC940-0xF9D5 (%d) and 0xF9D6-0xF9FE (%d, the ETEN extension); every other code"
            % (counts["less"], counts["eten"]),
            "// is 0 (unmapped). %d codes repeat a character of another code and only decode."
            % duplicates]
    decl = [
        "// Big5 code to Unicode, index (lead - 0xA1) * 157 + trail - (trail < 0x7F ? 0x40 :",
        "// 0x62) from 0xA140 to 0xF9FE; 0 unmapped.",
        "inline constexpr uint32_t kBig5TableSize = %d;" % len(table),
        "extern const uint16_t kBig5ToUnicode[%d];" % len(table),
        "// {code point, Big5 code} sorted by code point.",
        "inline constexpr uint32_t kBig5FromUnicodeCount = %d;" % len(reverse_list),
        "extern const CodePair kBig5FromUnicode[%d];" % len(reverse_list),
    ]
    defs = [u16("kBig5ToUnicode", table), pairs("CodePair", "kBig5FromUnicode", reverse_list)]
    return render("big5_tables", head, decl, defs, '#include "charconv/generated/code_pair.h"')


# ---- GB 18030 ---------------------------------------------------------------------------------

def gb_two_byte_index(lead, trail):
    return (lead - 0x81) * 190 + (trail - 0x40 if trail < 0x7F else trail - 0x41)


def gb_four_byte_index(b):
    return (((b[0] - 0x81) * 10 + (b[1] - 0x30)) * 126 + (b[2] - 0x81)) * 10 + (b[3] - 0x30)


def gb_job():
    two = [0] * (126 * 190)
    reverse = []
    hanzi = 0
    for lead in range(0x81, 0xFF):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFF)):
            text = python_decode("gb18030", bytes([lead, trail]))
            if text is None:
                continue
            cp = ord(text)
            two[gb_two_byte_index(lead, trail)] = cp
            reverse.append((cp, lead << 8 | trail))
            if 0xB0 <= lead <= 0xF7 and trail >= 0xA1:
                hanzi += 1
    expect("GB 2312 hanzi", hanzi, 6768)
    expect("GB 18030 two-byte codes", len(reverse), 23940)
    if len({cp for cp, _ in reverse}) != len(reverse):
        raise SystemExit("gb18030: a code point has two two-byte codes")
    if two[gb_two_byte_index(0xA8, 0xBC)] != 0xE7C7 or two[gb_two_byte_index(0xA2, 0xE3)] != 0x20AC:
        raise SystemExit("gb18030 is not the 2000 edition")
    reverse.sort()

    # Four-byte codes of the BMP: the code points without a two-byte code, in order, take the
    # linear indices from 0 (0x81308130).
    four = {}
    last = -1
    for cp in range(0x80, 0x10000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        data = chr(cp).encode("gb18030")
        if len(data) != 4:
            continue
        index = gb_four_byte_index(data)
        if index <= last:
            raise SystemExit("gb18030: four-byte codes are not in code-point order at U+%04X" % cp)
        last = index
        four[index] = cp
    expect("GB 18030 four-byte BMP codes", len(four), 39420)
    ranges = linear_ranges(four, 0, 39420)

    head = ["// Generated by %s; do not edit." % GENERATOR,
            "// Source: %s codec \"gb18030\", the 2000 edition (0xA8BC is U+E7C7, 0x8135F437 is"
            % PYTHON,
            "// U+1E3F): %d two-byte codes (%d GB 2312 hanzi) and %d four-byte codes of the BMP."
            % (len(reverse), hanzi, len(four))]
    decl = [
        "// Two-byte code to Unicode, index (lead - 0x81) * 190 + trail - (trail < 0x7F ? 0x40 :",
        "// 0x41); 0 unmapped.",
        "extern const uint16_t kGbTwoByte[23940];",
        "// {code point, two-byte code} sorted by code point.",
        "inline constexpr uint32_t kGbFromUnicodeCount = %d;" % len(reverse),
        "// The same for U+4E00-U+9FFF as a direct table (0 none).",
        "extern const uint16_t kGbFromU4E00[20992];",
        "extern const CodePair kGbFromUnicode[%d];" % len(reverse),
        "// Linear ranges {four-byte index, first code point} of the BMP four-byte codes; the last",
        "// range ends at index 39420.",
        "inline constexpr uint32_t kGbFourByteRangeCount = %d;" % len(ranges),
        "extern const CodePair kGbFourByteRanges[%d];" % len(ranges),
    ]
    direct = dict(reverse)
    defs = [u16("kGbTwoByte", two), pairs("CodePair", "kGbFromUnicode", reverse),
            u16("kGbFromU4E00", [direct.get(0x4E00 + i, 0) for i in range(20992)]),
            pairs("CodePair", "kGbFourByteRanges", ranges)]
    return render("gb18030_tables", head, decl, defs, '#include "charconv/generated/code_pair.h"')


# ---- EUC-KR -----------------------------------------------------------------------------------

def euc_kr_job():
    decode = GlibcDecoder("EUC-KR")
    symbols, hangul, hanja = {}, {}, [0] * 4888
    for lead in range(0xA1, 0xFF):
        for trail in range(0xA1, 0xFF):
            text = decode(bytes([lead, trail]))
            if text is None:
                continue
            code, cp = lead << 8 | trail, ord(text)
            if lead <= 0xAF:
                symbols[code] = cp
            elif 0xB0 <= lead <= 0xC8:
                hangul[lead * 94 + trail - 15295] = cp
            elif 0xCA <= lead <= 0xFD:
                hanja[lead * 94 + trail - 19149] = cp
            else:
                raise SystemExit("EUC-KR: unexpected code 0x%04X" % code)
    expect("KS X 1001 hangul", len(hangul), 2350)
    ordered = [hangul[1410 + i] for i in range(2350)]
    if ordered != sorted(ordered):
        raise SystemExit("EUC-KR: the hangul are not in code-point order")
    expect("KS X 1001 hanja", sum(1 for v in hanja if v), 4888)
    for code, cp in ((0xA2E6, 0x20AC), (0xA2E7, 0x00AE), (0xA2E8, 0x327E)):
        if symbols.get(code) != cp:
            raise SystemExit("EUC-KR: 0x%04X is not U+%04X (not the 2002 edition)" % (code, cp))
    symbol_pairs = compressed_pairs(symbols)
    hangul_ranges = linear_ranges(hangul, 0, 94 * 94)
    others = sorted([(cp, code) for code, cp in symbols.items()] +
                    [(cp, 0xCAA1 + (i // 94) * 0x100 + i % 94) for i, cp in enumerate(hanja)])
    if len({cp for cp, _ in others}) != len(others):
        raise SystemExit("EUC-KR: a code point has two codes")

    head = ["// Generated by %s; do not edit." % GENERATOR,
            "// Source: %s iconv \"EUC-KR\" (KS X 1001:2002: the euro sign at 0xA2E6, the"
            % GLIBC,
            "// registered sign at 0xA2E7, U+327E at 0xA2E8): %d symbols, %d hangul, %d hanja."
            % (len(symbols), len(hangul), len(hanja))]
    decl = [
        "// Symbol rows 0xA1-0xAF as compressed pairs {code, code point}: an entry {0, v} after",
        "// {k, w} maps k to k + (v - w) onto w onward.",
        "inline constexpr uint32_t kKsSymbolPairCount = %d;" % len(symbol_pairs),
        "extern const CodePair kKsSymbolPairs[%d];" % len(symbol_pairs),
        "// Hangul as linear ranges {index, first code point} over index = lead * 94 + trail -",
        "// 15295 (0 at 0xA1A1); value 0 starts an unmapped run; the last ends at 8836.",
        "inline constexpr uint32_t kKsHangulRangeCount = %d;" % len(hangul_ranges),
        "extern const CodePair kKsHangulRanges[%d];" % len(hangul_ranges),
        "// The same hangul as a direct table, index (lead - 0xB0) * 94 + trail - 0xA1, for",
        "// decoding.",
        "extern const uint16_t kKsHangul[2350];",
        "// Hanja, index lead * 94 + trail - 19149 (0 at 0xCAA1).",
        "extern const uint16_t kKsHanja[4888];",
        "// {code point, code} of the symbols and hanja, sorted by code point.",
        "inline constexpr uint32_t kKsFromUnicodeCount = %d;" % len(others),
        "extern const CodePair kKsFromUnicode[%d];" % len(others),
    ]
    defs = [pairs("CodePair", "kKsSymbolPairs", symbol_pairs),
            pairs("CodePair", "kKsHangulRanges", hangul_ranges),
            u16("kKsHangul", [hangul[1410 + i] for i in range(2350)]),
            u16("kKsHanja", hanja), pairs("CodePair", "kKsFromUnicode", others)]
    return render("euc_kr_tables", head, decl, defs, '#include "charconv/generated/code_pair.h"')


def code_pair_job():
    text = "\n".join([
        "// Generated by %s; do not edit." % GENERATOR,
        "// The pair type of the Japanese, Chinese and Korean tables.",
        "#pragma once", "", "#include <cstdint>", "", "namespace charconv::generated {", "",
        PAIR_TYPE, "", "}  // namespace charconv::generated", ""])
    return {"code_pair.h": text}


JOBS = [code_pair_job, jis_job, big5_job, gb_job, euc_kr_job]

if __name__ == "__main__":
    for job in JOBS:
        for name, text in job().items():
            print(name, len(text))
