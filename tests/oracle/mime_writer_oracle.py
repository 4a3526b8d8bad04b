#!/usr/bin/env python3
"""Composes messages with `mimetool compose` and parses them with Python's email
package (policy.default) and with this project's own reader (`mimetool parts`,
`header`, `words`, `body`).

usage: mime_writer_oracle.py MIMETOOL

Every message must parse without defects, and every header value, text and
attachment byte must equal what went in (folded plain values compared with
white space collapsed). Lines holding encoded words stay within 76 columns and
each encoded word within 75 characters. Exit 0 on agreement, 1 on the first
disagreement, 77 when a module is missing.
"""
import hashlib
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import zlib

try:
    import email
    import email.policy
    from email.headerregistry import Address
except ImportError as missing:  # pragma: no cover
    print(f"skipped: {missing}")
    sys.exit(77)


def png_bytes(width, height, seed):
    """A real PNG image of random pixels."""
    rng = random.Random(seed)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + bytes(rng.getrandbits(8) for _ in range(width * 3)) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def jpeg_bytes(n, seed):
    """JPEG markers around random entropy-coded bytes: every byte value occurs."""
    rng = random.Random(seed)
    return b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00" + \
        bytes(rng.getrandbits(8) for _ in range(n)) + b"\xff\xd9"


LONG_JA = "会議の資料を送ります。来週の月曜日までに確認してください。よろしくお願いします。" * 2
LONG_ZH = "关于下周项目进度会议的安排以及需要提前准备的资料清单请查收并回复确认" * 2
ACCENTED = "Réunion à Zürich: ça démarre dès l'été, garçon! Ñandú, Ærøskøbing, naïve café"
LONG_ASCII_SPACES = " ".join(["word%02d" % i for i in range(40)])
ASCII_NO_SPACES = "x" * 200

CASES = [
    {
        "name": "japanese",
        "from": ("山田 太郎", "yamada@example.jp"),
        "to": [("鈴木 花子", "suzuki@example.jp"), ("", "plain@example.com")],
        "subject": LONG_JA,
        "text": "こんにちは。\n添付の写真をご覧ください。\n" * 40,
        "attach": [("写真.jpg", jpeg_bytes(40000, 1)), ("icon.png", png_bytes(16, 16, 2))],
    },
    {
        "name": "chinese",
        "from": ("王小明", "wang@example.cn"),
        "to": [("李华", "li@example.cn")],
        "subject": LONG_ZH,
        "text": "你好，\n请查看附件。\n谢谢！\n",
        "attach": [("图片 一.png", png_bytes(40, 30, 3))],
    },
    {
        "name": "accented",
        "from": ("José Müller-Øberg", "jose@example.de"),
        "to": [("Zoë Ångström", "zoe@example.se"), ("François", "f@example.fr")],
        "subject": ACCENTED,
        "text": "Voilà le fichier, à bientôt.\nGrüße aus Köln\n",
        "attach": [("café menu.jpg", jpeg_bytes(1000, 4))],
    },
    {
        "name": "ascii",
        "from": ('Ann "The Tester" O\'Neil', "ann@example.com"),
        "to": [("Lee, Bob", "bob@example.com"), ("", "carol@example.com")] +
              [("Person %d" % i, "person%d@example.org" % i) for i in range(8)],
        "subject": LONG_ASCII_SPACES,
        "text": "Plain text only.\n",
        "attach": [],
    },
    {
        "name": "no-spaces",
        "from": ("", "a@example.com"),
        "to": [("", "b@example.com")],
        "subject": ASCII_NO_SPACES,
        "text": None,
        "attach": [("data.bin", bytes(range(256)) * 20), ("shot.PNG", png_bytes(8, 8, 5))],
    },
    {
        "name": "no-parts",
        "from": ("", "a@example.com"),
        "to": [("日本", "b@example.com")],
        "subject": "Empty",
        "text": None,
        "attach": [],
    },
]
# Display names with tabs and control characters next to commas, quotes,
# backslashes and angle brackets: each must stay one name of one address.
CASES.append({
    "name": "control-names",
    "from": ("Sender\t", "sender@example.com"),
    "to": [("Smith, John\t", "smith@example.com"), ("<evil@x.org>\t", "victim@example.com"),
           ('a\x01, "b" \\ <c>', "ctl@example.com"), ("tab\tin, middle", "tab@example.com"),
           ("\x1f", "us@example.com"), ("Plain, Name", "plain@example.com")],
    "subject": "names",
    "text": "x\n",
    "attach": [],
})
# Japanese display names that start at every column from 40 to 75 of a line.
for pad in range(24, 60, 3):
    CASES.append({
        "name": f"column-{pad}",
        "from": ("", "a@example.com"),
        "to": [("", "p" * pad + "@example.com"), ("日本語の表示名です", "jp@example.jp"),
               ("中文名字", "zh@example.cn")],
        "subject": "件名",
        "text": "x\n",
        "attach": [],
    })


def collapse(text):
    return " ".join(text.split())


def encoded_line_problems(raw):
    """Lines of the header section that hold encoded words and break the limits."""
    problems = []
    header = raw.split(b"\r\n\r\n", 1)[0].decode("ascii")
    for line in header.split("\r\n"):
        if "=?" not in line:
            continue
        if len(line) > 76:
            problems.append(f"line of {len(line)} columns: {line!r}")
        for word in re.findall(r"=\?[^?]+\?[BQ]\?[^?]*\?=", line):
            if len(word) > 75:
                problems.append(f"word of {len(word)} chars: {word!r}")
    return problems


def printable_ascii(text):
    return all(" " <= c <= "~" for c in text)


def python_name(got, expected):
    """Python's phrase parser keeps a space between adjacent encoded words of a
    display name, which RFC 2047 section 6.2 says to drop; for a non-ASCII name
    that went out as encoded words, white space is left out of the comparison.
    Python also turns a tab in decoded text into a space; an ASCII name that
    went out as one encoded word is otherwise compared exactly."""
    if printable_ascii(expected):
        return got
    if expected.isascii():
        return expected if got == expected.replace("\t", " ") else got
    return expected if "".join(got.split()) == "".join(expected.split()) else got


def address_arg(pair):
    """The command line's form; a name with a comma, a control character or
    blanks at its ends goes in quotes there."""
    name, addr = pair
    if "," in name or not printable_ascii(name) or name != name.strip():
        name = '"' + name + '"'
    return f"{name} <{addr}>" if name else addr


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, timeout=60, **kw)


def check_case(tool, case, work):
    failures = []
    out = os.path.join(work, case["name"] + ".eml")
    args = [tool, "compose", out, "--from", address_arg(case["from"]),
            "--to", ",".join(address_arg(p) for p in case["to"]), "--subject", case["subject"]]
    if case["text"] is not None:
        path = os.path.join(work, case["name"] + ".txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(case["text"])
        args += ["--text", path]
    for name, data in case["attach"]:
        folder = os.path.join(work, case["name"] + "-files")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        args += ["--attach", path]
    proc = run(args)
    if proc.returncode != 0:
        return [f"compose failed: {proc.stderr.decode(errors='replace')}"]
    raw = open(out, "rb").read()
    failures += encoded_line_problems(raw)

    # Python's email package.
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    for part in msg.walk():
        if part.defects:
            failures.append(f"defects in {part.get_content_type()}: {part.defects}")
    subject = str(msg["Subject"])
    if case["subject"] == ASCII_NO_SPACES or not case["subject"].isascii():
        if subject != case["subject"]:
            failures.append(f"Subject {subject!r} != {case['subject']!r}")
    elif collapse(subject) != collapse(case["subject"]):
        failures.append(f"Subject {subject!r} != {case['subject']!r}")
    if case["subject"] == ASCII_NO_SPACES and f"Subject: {ASCII_NO_SPACES}\r\n".encode() not in raw:
        failures.append("200-character Subject not on one line")
    for field, expected in (("From", [case["from"]]), ("To", case["to"])):
        got = [(python_name(a.display_name, n), a.addr_spec)
               for a, (n, _) in zip(msg[field].addresses, expected)]
        if len(msg[field].addresses) != len(expected) or got != [(n, a) for n, a in expected]:
            failures.append(f"{field} {got} != {expected}")
        # The project's reader decodes names exactly (RFC 2047 section 6.2).
        value = run([tool, "header", out, field])
        listed = run([tool, "addresses"], input=value.stdout)
        # A name may hold a tab; the address after the last one never does.
        rows = [tuple(r.rsplit("\t", 1)) for r in listed.stdout.decode().split("\n") if r]
        if rows != [(n, a) for n, a in expected]:
            failures.append(f"reader's {field} {rows} != {expected}")

    expected_parts = ([("text", case["text"])] if case["text"] is not None else []) + \
        [("file", a) for a in case["attach"]]
    parts = list(msg.iter_parts()) if msg.is_multipart() else [msg]
    if len(expected_parts) == 0:
        if msg.get_content_type() != "text/plain" or msg.get_content() != "":
            failures.append("a message without parts is not an empty text/plain message")
    elif len(parts) != len(expected_parts):
        failures.append(f"{len(parts)} parts, expected {len(expected_parts)}")
    else:
        if len(expected_parts) >= 2 and msg.get_content_type() != "multipart/mixed":
            failures.append(f"type {msg.get_content_type()}")
        for part, (kind, expected) in zip(parts, expected_parts):
            if kind == "text":
                if part.get_content() != expected:
                    failures.append(f"text {part.get_content()!r} != {expected!r}")
            else:
                name, data = expected
                if part.get_filename() != name:
                    failures.append(f"file name {part.get_filename()!r} != {name!r}")
                if part.get_content_disposition() != "attachment":
                    failures.append(f"{name}: disposition {part.get_content_disposition()}")
                if part.get_payload(decode=True) != data:
                    failures.append(f"{name}: content differs")

    # This project's reader.
    listing = run([tool, "parts", out])
    if listing.returncode != 0:
        failures.append(f"mimetool parts failed: {listing.stderr!r}")
    else:
        rows = [r.split("\t") for r in listing.stdout.decode().splitlines() if r]
        files = [(r[4], r[6]) for r in rows if r[3] == "1"]
        want = [(n, hashlib.sha256(d).hexdigest()) for n, d in case["attach"]]
        if files != want:
            failures.append(f"reader's attachments {files} != {want}")
        if len(rows) != max(1, len(expected_parts)):
            failures.append(f"reader counts {len(rows)} parts")
    value = run([tool, "header", out, "Subject"])
    words = run([tool, "words"], input=value.stdout)
    if words.stdout.decode() .strip() != collapse(case["subject"]) and \
            collapse(words.stdout.decode()) != collapse(case["subject"]):
        failures.append(f"reader's Subject {words.stdout.decode()!r}")
    if case["text"] is not None:
        body = run([tool, "body", out])
        if body.stdout.decode() != case["text"]:
            failures.append(f"reader's body {body.stdout.decode()[:80]!r}")
    return failures


def main():
    tool = sys.argv[1]
    failed = False
    with tempfile.TemporaryDirectory() as work:
        for case in CASES:
            problems = check_case(tool, case, work)
            for p in problems:
                print(f"{case['name']}: {p}")
            failed = failed or bool(problems)
    print("disagreement" if failed else f"{len(CASES)} messages agree")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
