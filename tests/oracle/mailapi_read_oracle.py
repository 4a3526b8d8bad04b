#!/usr/bin/env python3
"""Reads messages written with Python's email package back through the mail
API (mailapitool read --hex in string modes 0, 1 and 2 against a
mailresidentd) and compares every line with what Python's email makes of
the same bytes: addresses and display names, recipients, the decoded
subject, raw header values unfolded (RFC 5322 section 2.2.3), the body text,
each part's type, charset, file name, text and bytes, and each attachment's
name, type and content, texts as UTF-16LE, UTF-8 and cp932.

usage: mailapi_read_oracle.py MAILRESIDENTD MAILSTORE MAILAPITOOL
Exit 0 when every line matches, 1 otherwise, 77 when a module is missing.
"""
import hashlib
import os
import random
import re
import subprocess
import sys
import tempfile

try:
    import email
    import email.policy
    import email.utils
    from email.message import EmailMessage, MIMEPart
except ImportError as missing:
    print(f"python3 module missing: {missing}", file=sys.stderr)
    sys.exit(77)

DAEMON, MAILSTORE, TOOL = sys.argv[1:4]
CODECS = {0: "utf-16-le", 1: "utf-8", 2: "cp932"}
HEADERS = ["Subject", "To", "X-Note", "Content-Type"]
failures = []

# Texts with characters of every kind the modes meet: ASCII, Latin (no
# cp932 form), Japanese (JIS X 0208).
NAMES = ["Ann Lee", "Doe, Jane", "Caf\u00e9 Owner", "\u5c71\u7530 \u592a\u90ce", 'Say "hi"',
         "O'Brien", "\u3053\u3093\u306b\u3061\u306f"]
SUBJECTS = ["Hello", "Save data for \"Level 3\"", "Gr\u00fc\u00dfe aus M\u00fcnchen",
            "\u65e5\u672c\u8a9e\u306e\u4ef6\u540d", "A rather long subject line that the "
            "generator will surely fold because it goes on and on past the limit",
            "mixed \u65e5\u672c and ascii words \u3067\u3059"]
BODIES = ["Hello there\n", "line one\nline two\n\u65e5\u672c\u8a9e\n", "caf\u00e9\n",
          "x" * 300 + "\n" + "=" * 80 + "\n", ""]


def check(name, got, want):
    if got != want:
        failures.append(name)
        print(f"FAIL {name}:\n  mailapi: {got!r:.600}\n  python:  {want!r:.600}", file=sys.stderr)


def hexs(b):
    return b.hex()


def text_field(text, mode):
    """A text of the string mode as the tool prints it with --hex: its bytes,
    \\N for none, None when the mode cannot hold it (the accessor fails)."""
    if text is None:
        return "\\N"
    try:
        return hexs(text.encode(CODECS[mode]))
    except UnicodeEncodeError:
        return None


TYPE_INDEX = {"text/plain": 0, "text/html": 1, "image/jpeg": 2, "image/pjpeg": 2, "image/gif": 3,
              "image/png": 4, "application/octet-stream": 5, "multipart/mixed": 6,
              "multipart/alternative": 7, "multipart/related": 11}
ATTACHABLE = {"text/plain", "image/jpeg", "image/pjpeg", "image/gif", "image/png", "image/bmp",
              "application/octet-stream"}


def type_index(part):
    return TYPE_INDEX.get(part.get_content_type(), 12)


def raw_header(raw_message, name):
    value = raw_message.get(name)
    if value is None:
        return None
    return re.sub(r"\r?\n(?=[ \t])", "", str(value))


def decoded_text(part):
    """A text part's decoded body as text (its charset, UTF-8 when none)."""
    payload = part.get_payload(decode=True) or b""
    return payload.decode(part.get_param("charset") or "utf-8")


# The media table's names (a part of any other type has no decodable body).
KNOWN = {"text/plain", "text/html", "image/jpeg", "image/pjpeg", "image/gif", "image/png",
         "image/bmp", "application/octet-stream"}


def part_text_bytes(part, mode):
    """GetPartText's answer: text parts in the mode, others as bytes; None
    when the accessor must fail."""
    if part.is_multipart() or part.get_content_type() not in KNOWN:
        return None
    payload = part.get_payload(decode=True) or b""
    if part.get_content_type() in ("text/plain", "text/html"):
        try:
            return decoded_text(part).encode(CODECS[mode])
        except (UnicodeEncodeError, UnicodeDecodeError, LookupError):
            return None
    return payload


def buffer_bytes(part, size=65536):
    """GetPartTextToBuffer's answer: text/plain as UTF-16, others as bytes."""
    if part.is_multipart() or part.get_content_type() not in KNOWN:
        return None, None
    payload = part.get_payload(decode=True) or b""
    if part.get_content_type() == "text/plain":
        data = decoded_text(part).encode("utf-16-le")
        room = (size - 2) & ~1
    elif part.get_content_type() == "text/html":
        data, room = payload, size - 2
    else:
        data, room = payload, size
    return ("0" if len(data) <= room else "2"), data[:room]


def name_of(part):
    name = part.get_filename()
    return name if name else None


def address_pair(address):
    name = address.display_name or None
    return name, address.addr_spec


def expected_lines(data, mode):
    msg = email.message_from_bytes(data, policy=email.policy.default)
    raw = email.message_from_bytes(data, policy=email.policy.compat32)
    lines = []

    def address_line(keyword, header):
        if header is None or not header.addresses:
            lines.append([keyword, "!", "!"])
            return
        name, mailbox = address_pair(header.addresses[0])
        field = text_field(name, mode)
        if field is None:
            lines.append([keyword, "!", "!"])
        else:
            lines.append([keyword, field, hexs(mailbox.encode())])

    address_line("from", msg["From"])
    address_line("reply-to", msg["Reply-To"])
    for kind, header in (("to", msg["To"]), ("cc", msg["Cc"]), ("bcc", msg["Bcc"])):
        addresses = header.addresses if header is not None else ()
        lines.append(["recipients", kind, str(len(addresses))])
        for i, address in enumerate(addresses):
            name, mailbox = address_pair(address)
            field = text_field(name, mode)
            lines.append(["recipient", kind, str(i)] +
                         (["!", "!"] if field is None else [field, hexs(mailbox.encode())]))
    subject = msg["Subject"]
    field = text_field(str(subject), mode) if subject is not None else None
    lines.append(["subject", field if field is not None else "!"])
    for name in HEADERS:
        value = raw_header(raw, name)
        lines.append(["header", name, hexs(value.encode("latin-1")) if value is not None else "!"])

    top = list(msg.iter_parts()) if msg.is_multipart() else [msg]
    body = next((p for p in top if p.get_content_type() == "text/plain"), None)
    if msg.is_multipart() or msg.get_content_type() == "text/plain":
        pass
    body_text = part_text_bytes(body, mode) if body is not None else None
    if body is None or body_text is None:
        lines.append(["body", "!"])
    else:
        lines.append(["body", hexs(body_text) if body_text else "\\N"])
    if body is None:
        lines.append(["body-buffer", "!"])
    else:
        result, data = buffer_bytes(body)
        lines.append(["body-buffer", result, str(len(data)), hashlib.sha256(data).hexdigest()])

    lines.append(["parts", str(len(top))])
    for i, part in enumerate(top):
        charset = part.get_param("charset")
        name = name_of(part)
        name_field = text_field(name, mode)
        text = part_text_bytes(part, mode)
        line = ["part", str(i), str(type_index(part)),
                hexs(charset.encode()) if charset else "\\N",
                name_field if name_field is not None else "!"]
        line += ["!", "!"] if text is None else [str(len(text)), hashlib.sha256(text).hexdigest()]
        lines.append(line)
        result, data = buffer_bytes(part)
        lines.append(["part-buffer", str(i)] + (["!"] if data is None else
                     [result, str(len(data)), hashlib.sha256(data).hexdigest()]))

    attachments = [p for p in top
                   if (p.get("Content-Disposition") or "").lower().lstrip().startswith("attachment")
                   and len(str(p.get("Content-Disposition")).strip()) >= 10
                   and p.get_content_type() in ATTACHABLE and "Content-Type" in p]
    lines.append(["attachments", str(len(attachments))])
    for i, part in enumerate(attachments):
        name_field = text_field(name_of(part), mode)
        if name_field is None:
            # GetAttachmentInfo fails whole (name and type); the content is
            # still saved.
            content = part.get_payload(decode=True) or b""
            lines.append(["attachment", str(i), "!", "!", str(len(content)),
                          hashlib.sha256(content).hexdigest()])
            continue
        if part.get_content_type() == "text/plain":
            content = decoded_text(part).encode("utf-16-le")
        else:
            content = part.get_payload(decode=True) or b""
        lines.append(["attachment", str(i), name_field if name_field is not None else "!",
                      str(type_index(part)), str(len(content)),
                      hashlib.sha256(content).hexdigest()])
    lines.append(["final", "0"])
    return lines


def tool_lines(root, mode, uid):
    args = [TOOL, "--root", root, "--account", "mail0", "mode", str(mode), "read", uid, "--hex"]
    for name in HEADERS:
        args += ["--header", name]
    out = subprocess.run(args, capture_output=True, timeout=120)
    lines = [line.split("\t") for line in out.stdout.decode("latin-1").splitlines()]
    keep = {"from", "reply-to", "recipients", "recipient", "subject", "header", "body",
            "body-buffer", "parts", "part", "part-buffer", "attachments", "attachment", "final"}
    lines = [line for line in lines if line[0] in keep]
    for line in lines:
        if line[0] == "header":
            # The tool prints the header's name as given, escaped, not in hex.
            pass
    return out.returncode, lines


def same_line(got, want):
    """'!' in an expected field stands for any failure the tool shows there
    ('!-60', or a buffer line's negative result and its '-' fields)."""
    if len(got) != len(want):
        if want[-1:] != ["!"] or got[:len(want) - 1] != want[:-1]:
            return False
        tail = got[len(want) - 1:]
        return tail[0].startswith("-") and all(t == "-" for t in tail[1:])
    for g, w in zip(got, want):
        if w == "!" and (g.startswith("!") or g.startswith("-")):
            continue
        if g != w:
            return False
    return True


# ---------------------------------------------------------------------------
# The messages
# ---------------------------------------------------------------------------

def address(rng, k):
    name = NAMES[(k + rng.randrange(len(NAMES))) % len(NAMES)]
    mailbox = f"user{rng.randrange(100)}@hx.example"
    form = rng.randrange(3)
    if form == 0:
        return mailbox
    return email.utils.formataddr((name, mailbox))


def headers_of(m, rng, k):
    m["From"] = address(rng, k)
    m["To"] = ", ".join(address(rng, k + j) for j in range(1 + rng.randrange(3)))
    if rng.randrange(2):
        m["Cc"] = ", ".join(address(rng, k + j + 5) for j in range(1 + rng.randrange(2)))
    if rng.randrange(3) == 0:
        m["Reply-To"] = address(rng, k + 9)
    m["Subject"] = SUBJECTS[k % len(SUBJECTS)]
    m["Date"] = "Tue, 01 Dec 2026 10:00:00 +0000"
    m["X-GrpMsg-MessageKind"] = "7"
    if k % 4 == 0:
        m["X-Note"] = "a note that is long enough to be folded once it has gone past the " \
                      "seventy-eight characters of a line"


def set_body(m, rng, k):
    text = BODIES[k % len(BODIES)]
    cte = ["base64", "quoted-printable", "8bit", None][k % 4]
    if cte == "8bit" and any(ord(c) > 127 for c in text) is False:
        cte = "7bit"
    if cte is None:
        m.set_content(text)
    else:
        m.set_content(text, cte=cte)


def attachments_of(m, rng, k):
    kinds = [("application", "octet-stream", "data.bin"), ("image", "png", "pic.png"),
             ("image", "bmp", "old.bmp"), ("application", "x-unknown", "odd.xyz"),
             ("image", "jpeg", "\u5199\u771f.jpg"), ("application", "octet-stream",
                                                     "r\u00e9sum\u00e9 data.bin")]
    for j in range(k % 3 + 1):
        maintype, subtype, name = kinds[(k + j) % len(kinds)]
        data = rng.randbytes(rng.randrange(0, 5000))
        m.add_attachment(data, maintype=maintype, subtype=subtype, filename=name)
    if k % 5 == 0:
        m.add_attachment("a text attachment\n", filename="notes.txt")


def build(k):
    rng = random.Random(k)
    shape = k % 6
    m = EmailMessage()
    headers_of(m, rng, k)
    if shape == 0:
        set_body(m, rng, k)
    elif shape in (1, 2):
        set_body(m, rng, k)
        attachments_of(m, rng, k)
    elif shape == 3:
        m.set_content(BODIES[k % len(BODIES)])
        m.add_alternative("<p>" + BODIES[k % len(BODIES)] + "</p>", subtype="html")
        if k % 2:
            m.make_mixed()
            attachments_of(m, rng, k)
    elif shape == 4:
        m.add_attachment(rng.randbytes(900), maintype="application", subtype="octet-stream",
                         filename="only.bin")
    else:
        m.set_content("<b>html</b>", subtype="html")
        m.add_related(rng.randbytes(300), maintype="image", subtype="png", cid="<pic@x>")
        m.make_mixed()
        attachments_of(m, rng, k)
    data = m.as_bytes(policy=email.policy.SMTP)
    last = list(m.iter_parts())[-1] if m.is_multipart() else None
    if k % 7 == 3 and last is not None and last.get_content_maintype() != "text":
        # No closing delimiter: the last part runs to the end of the data
        # (base64, so the line end Python drops there changes nothing).
        boundary = m.get_boundary().encode()
        data = data.replace(b"\r\n--" + boundary + b"--\r\n", b"")
    return data


def main():
    with tempfile.TemporaryDirectory(prefix="qelread.") as root:
        subprocess.run([MAILSTORE, "create", f"{root}/mail0", "--account", "alice"], check=True)
        messages = {}
        for k in range(48):
            uid = str(100 + k)
            data = build(k)
            path = os.path.join(root, f"m{k}.eml")
            with open(path, "wb") as f:
                f.write(data)
            subprocess.run([MAILSTORE, "add", f"{root}/mail0", "--uid", uid, "--eml", path],
                           check=True)
            messages[uid] = data
        daemon = subprocess.Popen([DAEMON, "--root", root], stdout=subprocess.PIPE, text=True)
        try:
            if not daemon.stdout.readline().startswith("mailresidentd ready"):
                raise SystemExit("mailresidentd did not start")
            for uid, data in messages.items():
                for mode in (0, 1, 2):
                    rc, got = tool_lines(root, mode, uid)
                    want = expected_lines(data, mode)
                    check(f"{uid} mode {mode} exit", rc, 0)
                    for i in range(max(len(got), len(want))):
                        g = got[i] if i < len(got) else None
                        w = want[i] if i < len(want) else None
                        if g is None or w is None or not same_line(g, w):
                            check(f"{uid} mode {mode} line {i}", g, w)
                            break
        finally:
            daemon.terminate()
            daemon.wait()
    if failures:
        print(f"{len(failures)} mismatches", file=sys.stderr)
        return 1
    print(f"{len(messages)} messages read in 3 string modes, every line as Python reads it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
