#!/usr/bin/env python3
"""Compares the MIME reader with Python's email package over the corpus.

usage: mime_reader_oracle.py MIMETOOL [CORPUS_DIR]

The corpus of mime_reader_corpus.py is written to a temporary folder (or the
one given). For every message, `mimetool parts` (read once as a file region
through a device path, once from memory; the two must agree) is compared part
by part with what policy.default says of the top-level parts (iter_parts, one
level deep; a single-part message is its own part 0): the count, the
attachment flags and names, and the decoded sizes and SHA-256s of the leaf
parts. `mimetool body` is compared with the first top-level text/plain part
under the reader's rules, `mimetool words` with the decoded Subject,
`mimetool addresses` with the To addresses and `mimetool param` with the
boundary.
Exit 0 on agreement, 1 on a disagreement, 77 when Python's email is missing.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

try:
    from email import policy
    from email.parser import BytesParser
except ImportError as missing:  # pragma: no cover
    print(f"skipped: {missing}")
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mime_reader_corpus  # noqa: E402

# The reader's media table, in its search order, and the types it lets be
# attachments.
MEDIA_TABLE = [
    ("text/plain", 0x1001), ("text/html", 0x1002), ("image/jpeg", 0x1003),
    ("image/pjpeg", 0x1003), ("image/gif", 0x1004), ("image/png", 0x1005),
    ("image/bmp", 0x1006), ("application/octet-stream", 0x1007),
    ("multipart/mixed", 0x2001), ("multipart/alternative", 0x2002),
    ("multipart/parallel", 0x2007), ("multipart/digest", 0x2007),
    ("multipart/report", 0x2007), ("multipart/related", 0x2006),
]
ATTACHMENT_MEDIA = {0x1001, 0x1003, 0x1004, 0x1005, 0x1006, 0x1007}
TEXT_LIMIT = 131072
DISPLAY_UNITS = 2048


def media_id(content_type):
    for name, ident in MEDIA_TABLE:
        if name.startswith(content_type):
            return ident
    return None


def media_name(ident):
    for name, row in MEDIA_TABLE:
        if row == ident:
            return name
    return ""


def reader_charset(name):
    """The reader's charset lookup: a leading part of UTF-8 or US-ASCII."""
    if name is None or name == "":
        return "utf-8"
    low = name.lower()
    if "utf-8".startswith(low):
        return "utf-8"
    if "us-ascii".startswith(low):
        return "ascii"
    return None


def expected_parts(msg):
    parts = list(msg.iter_parts()) if msg.is_multipart() else [msg]
    rows = []
    for part in parts:
        ident = media_id(part.get_content_type())
        has_type = "Content-Type" in part
        attachment = (part.get_content_disposition() == "attachment" and has_type
                      and ident in ATTACHMENT_MEDIA)
        name = (part.get_filename() or "") if attachment else ""
        row = {"media": media_name(ident) if ident else "", "attachment": attachment,
               "name": name, "multipart": part.is_multipart()}
        if not part.is_multipart():
            payload = part.get_payload(decode=True) or b""
            row["size"] = len(payload)
            row["sha"] = hashlib.sha256(payload).hexdigest()
        rows.append(row)
    return rows


def readable_prefix(data, codec):
    """The text up to the first byte sequence the front end can't take."""
    try:
        text = data.decode(codec)
    except UnicodeDecodeError as bad:
        text = data[: bad.start].decode(codec)
    cut = len(text)
    for i, ch in enumerate(text):
        if ch == "\0" or ord(ch) > 0xFFFF:
            cut = i
            break
    return text[:cut]


def expected_body(msg):
    """(exit code, text): the first top-level text/plain part's display text."""
    if msg.is_multipart():
        candidates = [p for p in msg.iter_parts()
                      if not p.is_multipart() and p.get_content_type() == "text/plain"]
    else:
        candidates = [msg] if msg.get_content_type() == "text/plain" else []
    if not candidates:
        return 0, ""
    part = candidates[0]
    codec = reader_charset(part.get_param("charset"))
    if codec is None:
        return 1, ""
    data = (part.get_payload(decode=True) or b"")[:TEXT_LIMIT]
    text = readable_prefix(data, codec)
    return 0, text[:DISPLAY_UNITS]


def run(tool, args, env=None, stdin=None):
    return subprocess.run([tool] + args, input=stdin, capture_output=True, env=env, timeout=60)


def parse_parts(out):
    """The rows of `mimetool parts`; a body that failed to decode shows "-" (size -1)."""
    rows = []
    for line in out.decode("utf-8").splitlines():
        fields = line.split("\t")
        size = -1 if fields[5] == "-" else int(fields[5])
        rows.append({"media": fields[1], "encoding": fields[2], "attachment": fields[3] == "1",
                     "name": fields[4], "size": size, "sha": fields[6]})
    return rows


def compare_message(tool, path, device, env):
    problems = []
    raw = open(path, "rb").read()
    msg = BytesParser(policy=policy.default).parsebytes(raw)
    name = os.path.basename(path)

    from_file = run(tool, ["parts", device], env=env)
    from_memory = run(tool, ["parts", path], env=env)
    if (from_file.stdout, from_file.returncode) != (from_memory.stdout, from_memory.returncode):
        problems.append(f"{name}: file and memory reads differ")
    closed = b"--" + msg.get_boundary("").encode() + b"--" in raw if msg.is_multipart() else True
    want_rc = 0 if closed else 1
    if from_memory.returncode != want_rc:
        problems.append(f"{name}: parts exit {from_memory.returncode} {from_memory.stderr!r}")
    if not closed and b"error -18" not in from_memory.stderr:
        problems.append(f"{name}: missing closing delimiter not reported: {from_memory.stderr!r}")
    got = parse_parts(from_memory.stdout)
    want = expected_parts(msg)
    if len(got) != len(want):
        problems.append(f"{name}: {len(got)} parts, Python {len(want)}")
    for i, (g, w) in enumerate(zip(got, want)):
        for key in ("media", "attachment", "name"):
            if g[key] != w[key]:
                problems.append(f"{name} part {i}: {key} {g[key]!r}, Python {w[key]!r}")
        if not w["multipart"]:
            if g["size"] != w["size"] or g["sha"] != w["sha"]:
                problems.append(f"{name} part {i}: {g['size']} bytes {g['sha'][:12]}, "
                                f"Python {w['size']} bytes {w['sha'][:12]}")

    body = run(tool, ["body", path], env=env)
    want_rc, want_text = expected_body(msg)
    if body.returncode != want_rc:
        problems.append(f"{name}: body exit {body.returncode} {body.stderr!r}, expected {want_rc}")
    elif want_rc == 0 and body.stdout.decode("utf-8") != want_text:
        problems.append(f"{name}: body {body.stdout[:60]!r}..., Python {want_text[:60]!r}...")

    subject = run(tool, ["header", path, "Subject"], env=env)
    if subject.returncode == 0:
        words = run(tool, ["words"], env=env, stdin=subject.stdout.rstrip(b"\n"))
        if words.stdout.decode("utf-8").rstrip("\n") != str(msg["Subject"]):
            problems.append(f"{name}: subject {words.stdout!r}, Python {str(msg['Subject'])!r}")
    else:
        problems.append(f"{name}: no Subject {subject.stderr!r}")
    to = run(tool, ["header", path, "To"], env=env)
    if to.returncode == 0:
        listed = run(tool, ["addresses"], env=env, stdin=to.stdout.rstrip(b"\n"))
        got = [tuple(line.split("\t")) for line in listed.stdout.decode("utf-8").splitlines()]
        want = [(a.display_name, a.addr_spec) for a in msg["To"].addresses]
        if listed.returncode != 0 or got != want:
            problems.append(f"{name}: addresses {got!r}, Python {want!r}")
    if msg.is_multipart():
        boundary = run(tool, ["param", path, "Content-Type", "boundary"], env=env)
        if boundary.stdout.decode().rstrip("\n") != msg.get_boundary():
            problems.append(f"{name}: boundary {boundary.stdout!r}, Python {msg.get_boundary()!r}")
    return problems


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    tool = sys.argv[1]
    root = tempfile.mkdtemp(prefix="mime_reader_oracle.")
    try:
        corpus_dir = sys.argv[2] if len(sys.argv) == 3 else os.path.join(root, "corpus")
        os.makedirs(corpus_dir, exist_ok=True)
        for name, raw in mime_reader_corpus.corpus():
            with open(os.path.join(corpus_dir, name + ".eml"), "wb") as f:
                f.write(raw)
        qel_root = os.path.join(root, "qel")
        os.makedirs(os.path.join(qel_root, "ux0", "corpus"))
        env = dict(os.environ, QEL_ROOT=qel_root)
        files = sorted(f for f in os.listdir(corpus_dir) if f.endswith(".eml"))
        if len(files) < 49:
            print(f"corpus too small: {len(files)} messages")
            return 1
        problems = []
        for f in files:
            shutil.copy(os.path.join(corpus_dir, f), os.path.join(qel_root, "ux0", "corpus", f))
            problems += compare_message(tool, os.path.join(corpus_dir, f), "ux0:corpus/" + f, env)
        for p in problems:
            print(p)
        print(f"{len(files)} messages, {len(problems)} disagreements")
        return 1 if problems else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
