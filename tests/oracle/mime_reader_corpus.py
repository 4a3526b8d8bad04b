#!/usr/bin/env python3
"""Writes the MIME reader's comparison corpus with Python's email package.

usage: mime_reader_corpus.py DIRECTORY

Every message is made with EmailMessage and written by BytesGenerator with
CRLF line ends; the random module is seeded, so the boundaries and bodies are
the same on every run. The corpus holds single parts (7bit, 8bit, base64,
quoted-printable), multipart/mixed with a nested multipart/alternative,
attachments of every media type the reader names and some it doesn't, RFC
2047 subjects in UTF-8 folded across lines, RFC 2231 file names long enough
to be split into continuations (the charset given only on the first), long
bodies, a charset the reader doesn't name, and bodies cut before their
closing delimiter.
"""
import io
import os
import random
import sys
from email import policy
from email.generator import BytesGenerator
from email.headerregistry import Address
from email.message import EmailMessage

POLICY = policy.default.clone(linesep="\r\n")

WORDS = ("Grüße", "Köln", "日本語", "テキスト", "naïve", "café", "плохо", "Ελλάδα",
         "ascii", "plain", "words", "über", "añejo", "中文", "한국어")


def text(rng, n):
    out = []
    while sum(len(w) + 1 for w in out) < n:
        out.append(rng.choice(WORDS))
        if rng.random() < 0.1:
            out.append("\n")
    return " ".join(out).replace(" \n ", "\n") + "\n"


def ascii_text(rng, n):
    letters = "abcdefghijklmnopqrstuvwxyz     "
    lines = []
    while sum(len(x) + 1 for x in lines) < n:
        lines.append("".join(rng.choice(letters) for _ in range(rng.randint(10, 70))).strip())
    return "\n".join(lines) + "\n"


def blob(rng, n):
    return bytes(rng.getrandbits(8) for _ in range(n))


def long_name(rng, ext):
    return "".join(rng.choice(WORDS) for _ in range(rng.randint(6, 12))) + ext


def flatten(msg):
    out = io.BytesIO()
    BytesGenerator(out, policy=POLICY).flatten(msg)
    return out.getvalue()


RECIPIENTS = [
    Address("Jörg, M.", "joerg", "example.com"), Address("Bob (x)", "bob", "x.org"),
    Address("", "plain", "example.org"), Address("日本語の名前", "nihon", "example.jp"),
    Address("A \"quoted\" name", "q", "example.net"), Address("Ελλάδα", "gr", "example.gr"),
]


def base(subject, recipients=1):
    msg = EmailMessage(policy=POLICY)
    msg["From"] = "Sender <sender@example.com>"
    msg["To"] = RECIPIENTS[:recipients] if recipients > 1 else "a@example.com"
    msg["Subject"] = subject
    return msg


ATTACHMENT_TYPES = [
    ("image", "png", ".png"), ("image", "jpeg", ".jpg"), ("image", "gif", ".gif"),
    ("image", "bmp", ".bmp"), ("application", "octet-stream", ".bin"),
    ("application", "pdf", ".pdf"), ("text", "plain", ".txt"), ("text", "html", ".html"),
]


def add_attachment(rng, msg, kind, name):
    maintype, subtype, ext = kind
    if maintype == "text":
        body = text(rng, rng.randint(20, 600)) if subtype == "plain" else "<p>hi</p>\n"
        msg.add_attachment(body, subtype=subtype, filename=name + ext,
                           cte=rng.choice(["base64", "quoted-printable", "8bit"]))
    else:
        msg.add_attachment(blob(rng, rng.choice([0, 1, 2, 3, 57, 58, 1000, 20000])),
                           maintype=maintype, subtype=subtype, filename=name + ext)


def corpus():
    rng = random.Random(8)
    messages = []

    # Single parts in every transfer encoding.
    for i, cte in enumerate(["7bit", "8bit", "base64", "quoted-printable"] * 2):
        msg = base(text(rng, 30 + 60 * i).strip().replace("\n", " "))
        body = ascii_text(rng, 200) if cte == "7bit" else text(rng, 100 + 400 * i)
        msg.set_content(body, cte=cte)
        messages.append((f"single_{i}_{cte}", flatten(msg)))

    # A single part that is itself an attachment.
    msg = base("lone attachment")
    msg.set_content(blob(rng, 300), maintype="application", subtype="octet-stream",
                    filename="lone.bin", disposition="attachment")
    messages.append(("single_attachment", flatten(msg)))

    # Mixed with a nested alternative and attachments of every kind.
    for i in range(18):
        msg = base("mixed " + text(rng, 120).strip().replace("\n", " "), 1 + i % len(RECIPIENTS))
        msg.set_content(text(rng, 50 + 100 * i),
                        cte=rng.choice(["8bit", "base64", "quoted-printable"]))
        if i % 2 == 0:
            msg.add_alternative("<html><body><p>%d</p></body></html>\n" % i, subtype="html")
        for k in range(1 + i % 5):
            kind = ATTACHMENT_TYPES[(i + k) % len(ATTACHMENT_TYPES)]
            name = long_name(rng, "") if (i + k) % 3 == 0 else f"file{i}_{k}"
            add_attachment(rng, msg, kind, name)
        messages.append((f"mixed_{i}", flatten(msg)))

    # Plain text first in mixed, so the display text comes from the first part.
    for i in range(6):
        msg = base(f"text first {i}")
        body = text(rng, [100, 2047, 2048, 2049, 5000, 300][i])
        msg.set_content(body, cte=["8bit", "base64", "quoted-printable"][i % 3])
        add_attachment(rng, msg, ATTACHMENT_TYPES[i % 5], long_name(rng, ""))
        messages.append((f"text_first_{i}", flatten(msg)))

    # A charset the reader's table doesn't name.
    msg = base("latin")
    msg.set_content("caf\u00e9 au lait\n", charset="iso-8859-1", cte="quoted-printable")
    messages.append(("latin1_body", flatten(msg)))

    # Many attachments.
    msg = base("many")
    msg.set_content("see the files\n")
    for k in range(24):
        add_attachment(rng, msg, ATTACHMENT_TYPES[k % 5], f"many_{k}")
    messages.append(("many_attachments", flatten(msg)))

    # Bodies cut before their closing delimiter.
    for i in range(4):
        msg = base(f"cut {i}")
        msg.set_content(text(rng, 200))
        for k in range(1 + i):
            add_attachment(rng, msg, ATTACHMENT_TYPES[k % 5], long_name(rng, "") if k else f"cut{i}")
        raw = flatten(msg)
        boundary = msg.get_boundary().encode()
        closing = b"--" + boundary + b"--"
        cut = raw[: raw.rindex(closing)]
        messages.append((f"missing_closing_{i}", cut))

    # File names given as RFC 2047 words, folded by hand.
    msg = base("worded names")
    msg.set_content("names\n")
    msg.add_attachment(b"abc", maintype="application", subtype="octet-stream", filename="x")
    raw = flatten(msg)
    word = "=?utf-8?b?R3LDvMOfZSBhdXMgS8O2bG4=?="
    raw = raw.replace(b'filename="x"', b'filename="' + word.encode() + b'.bin"')
    messages.append(("worded_name", raw))

    # A character the front end can't convert ends the text: the body shows what comes before.
    for cte in ("8bit", "base64"):
        msg = base(f"emoji {cte}")
        msg.set_content("Hello \U0001F600 see you\n", cte=cte)
        messages.append((f"emoji_body_{cte}", flatten(msg)))
    msg = base("bad byte")
    msg.set_content("Hello BADBYTE see you\n", cte="8bit")
    messages.append(("bad_byte_body", flatten(msg).replace(b"BADBYTE", b"\xff")))

    # Base64 attachments wrapped at widths that split groups, and with blanks before the line
    # ends (RFC 2045 section 6.8: a decoder ignores them).
    for width, end in ((73, b"\r\n"), (60, b"\r\n"), (76, b" \t\r\n"), (73, b"  \r\n")):
        msg = base(f"wrapped {width}")
        msg.set_content("see the file\n")
        msg.add_attachment(blob(rng, 1024), maintype="application", subtype="octet-stream",
                           filename="wrapped.bin")
        messages.append((f"base64_wrapped_{width}_{len(end)}",
                         rewrap_base64(flatten(msg), b"wrapped.bin", width, end)))

    # A text part holding a line that begins with the delimiter and goes on, a delimiter line
    # with blanks before its line end, and a nested multipart whose boundary extends the outer.
    msg = base("boundary line in text")
    msg.set_content("before\n--boundaryXY is text\n--boundaryX-- too\nafter\n", cte="7bit")
    msg.add_attachment(blob(rng, 100), maintype="image", subtype="png", filename="p.png")
    msg.set_boundary("boundaryX")
    raw = flatten(msg)
    first = raw.index(b"--boundaryX\r\n")
    raw = raw[:first] + b"--boundaryX \t\r\n" + raw[first + len(b"--boundaryX\r\n"):]
    messages.append(("boundary_line_in_text", raw))
    msg = base("nested boundary")
    msg.set_content("outer text\n")
    msg.add_alternative("<p>html</p>\n", subtype="html")
    msg.make_mixed()
    msg.add_attachment(blob(rng, 300), maintype="image", subtype="gif", filename="g.gif")
    msg.set_boundary("XX")
    msg.get_payload()[0].set_boundary("XX-inner")
    messages.append(("nested_boundary_extends_outer", flatten(msg)))

    return messages


def rewrap_base64(raw, filename, width, end):
    """Re-wraps the base64 body of the part that names `filename`."""
    at = raw.index(b'filename="' + filename + b'"')
    start = raw.index(b"\r\n\r\n", at) + 4
    stop = raw.index(b"\r\n--", start)
    flat = raw[start:stop].replace(b"\r\n", b"")
    body = b"".join(flat[i:i + width] + end for i in range(0, len(flat), width))
    return raw[:start] + body[:-2] + raw[stop:]  # every line end given ends in CR LF


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, raw in corpus():
        with open(os.path.join(sys.argv[1], name + ".eml"), "wb") as f:
            f.write(raw)
    return 0


if __name__ == "__main__":
    sys.exit(main())
