#!/usr/bin/env python3
"""Sends randomised messages with `mailapitool send` through mailresidentd and
checks each "sendMsg.eml" with Python's email (policy.default): the headers
that went in, their order, the Date against the Message-ID's tick, no Bcc
line, the group lines, and each part's type, name and bytes. The envelope
files are read with struct (sizes, records, To/Cc/Bcc order, mode 0600) and
the 1,600-byte send request offset by offset from `mailresidentd ctl calls
--input`. Charsets the writer's table does not name end the send with -60
before anything reaches the service.

usage: send_oracle.py MAILAPITOOL MAILRESIDENTD MAILSTORE
Exit 0 when all holds, 1 otherwise, 77 when a Python module is missing.
"""
import datetime
import os
import random
import shutil
import stat
import struct
import subprocess
import sys
import tempfile

try:
    import email
    import email.header
    import email.policy
    import email.utils
except ImportError as missing:
    print(f"python3 module missing: {missing}", file=sys.stderr)
    sys.exit(77)

TOOL, DAEMON, MAILSTORE = sys.argv[1:4]
MESSAGES = 36
OPEN_ID = "0123456789abcdeffedcba9876543210"
SYSTEM_VERSION = "1.670011"
# The defects Python reports for the encoded words that the writer puts in
# quoted file-name parameters (the form the peers read).
ALLOWED_DEFECTS = {"encoded word inside quoted string",
                   "missing trailing whitespace after encoded-word"}
failures = []


def check(name, got, want):
    if got != want:
        failures.append(name)
        print(f"FAIL {name}: got {got!r}, want {want!r}", file=sys.stderr)


# ---------------------------------------------------------------------------
# Random texts: Japanese, Chinese, accented Latin, quotes and backslashes;
# nothing above U+FFFF (the program's 16-bit text) and no control characters.
# ---------------------------------------------------------------------------
ALPHABETS = [
    "あいうえおかきくけこさしすせそたちつてとなにぬねの日本語漢字東京大阪",
    "中文汉字你好世界测试邮件发送朋友游戏邀请",
    "àáâäçèéêëìíîïñòóôöùúûüÿÅØÆßœ",
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
    "\"\\'(),.;:<>@[]!?#$%&*+-=_~ ",
]


def text(rng, lo, hi, newlines=False):
    out = []
    for _ in range(rng.randint(lo, hi)):
        alphabet = rng.choice(ALPHABETS)
        out.append(rng.choice(alphabet))
        if newlines and rng.random() < 0.05:
            out.append("\n")
    value = "".join(out).strip()
    return value if value else "x"


def display_name(rng):
    kind = rng.random()
    if kind < 0.2:
        return None
    if kind < 0.4:
        return f'Q"uo\\te {rng.randint(1, 99)}, Jr.'
    return text(rng, 1, 12)


def address(rng, tag, k):
    local = f"{tag}{k}x{rng.randint(0, 999)}"[:16]
    return f"{local}@{rng.choice(['example.com', 'mail.example.org', 'x.test'])}"


def local_part(addr):
    return addr.split("@", 1)[0]


def member_list(sender, to):
    members = sorted(set([local_part(sender)] + [local_part(a) for a in to]),
                     key=lambda s: s.encode())
    members = [m for m in members if m]
    return ",".join(members)[:288]


# Kinds of attachment files by extension, and of data by the caller's kind.
FILE_TYPES = [(".txt", "application/octet-stream"), (".jpg", "image/jpeg"),
              (".JPEG", "image/jpeg"), (".gif", "image/gif"), (".png", "image/png"),
              (".tar.gz", "application/octet-stream"), (".bin", "application/octet-stream"),
              ("", "application/octet-stream"), (".jpegs", "application/octet-stream")]
DATA_TYPES = [(2, "image/jpeg"), (3, "image/gif"), (4, "image/png"),
              (5, "application/octet-stream"), (0, "application/octet-stream")]


def make_message(rng, k, root):
    m = {"k": k, "mode": -1 if rng.random() < 0.8 else 0,
         "from": "alice@example.com", "from_name": display_name(rng)}
    big = rng.random() < 0.3
    m["to"] = [(address(rng, "t", j), display_name(rng))
               for j in range(rng.randint(1, 17) if big else rng.randint(1, 4))]
    m["cc"] = [(address(rng, "c", j), display_name(rng))
               for j in range(rng.randint(1, 17) if big else rng.randint(0, 2))]
    m["bcc"] = [(address(rng, "b", j), None)
                for j in range(rng.randint(1, 17) if big else rng.randint(0, 2))]
    m["reply_to"] = (address(rng, "r", 0), display_name(rng)) if rng.random() < 0.3 else None
    m["subject"] = text(rng, 1, 40) if rng.random() < 0.9 else None
    m["headers"] = [(f"X-Oracle-{j}", text(rng, 0, 30)) for j in range(rng.randint(0, 4))]
    m["bodies"] = [text(rng, 1, 300, newlines=True) for _ in range(rng.randint(0, 2))]
    m["attachments"] = []
    for j in range(rng.randint(0, 10) if k % 3 else rng.randint(0, 2)):
        size = rng.choice([0, 1, 57, 1000, rng.randint(1, 30000)])
        payload = bytes(rng.getrandbits(8) for _ in range(size))
        if rng.random() < 0.5:
            ext, ctype = rng.choice(FILE_TYPES)
            stem = rng.choice(["file", "写真", "données", "attach"]) + f"{k}-{j}"
            host = os.path.join(root, "app0", stem + ext)
            with open(host, "wb") as f:
                f.write(payload)
            name = text(rng, 1, 10) + ext if rng.random() < 0.5 else None
            m["attachments"].append({"file": f"app0:{stem}{ext}", "name": name,
                                     "sent_name": name or stem + ext, "type": ctype,
                                     "bytes": payload})
        else:
            payload = payload or b"\x01"
            kind, ctype = rng.choice(DATA_TYPES)
            host = os.path.join(root, f"data-{k}-{j}.bin")
            with open(host, "wb") as f:
                f.write(payload)
            name = text(rng, 1, 10) + ".dat"
            m["attachments"].append({"data": host, "kind": kind, "name": name,
                                     "sent_name": name, "type": ctype, "bytes": payload})
    m["charset"] = rng.choice([None, None, "UTF-8", "utf-8", "ISO-2022-JP", "Shift_JIS"]) \
        if k % 4 == 3 else rng.choice([None, "UTF-8"])
    return m


def addr_arg(addr, name):
    return f"{name} <{addr}>" if name is not None else addr


def tool_args(m):
    args = ["send", "--send-mode", str(m["mode"]), "--from", addr_arg(m["from"], m["from_name"])]
    for option, key in (("--to", "to"), ("--cc", "cc"), ("--bcc", "bcc")):
        for addr, name in m[key]:
            args += [option, addr_arg(addr, name)]
    if m["reply_to"]:
        args += ["--reply-to", addr_arg(*m["reply_to"])]
    if m["subject"] is not None:
        args += ["--subject", m["subject"]]
    for name, value in m["headers"]:
        args += ["--header", f"{name}: {value}"]
    for body in m["bodies"]:
        args += ["--body", body]
    for a in m["attachments"]:
        if "file" in a:
            args += ["--attach-file-named", a["file"], a["name"]] if a["name"] else \
                ["--attach-file", a["file"]]
        else:
            args += ["--attach-data", a["data"], str(a["kind"]), a["name"]]
    if m["charset"]:
        args += ["--charset", m["charset"]]
    return args


# ---------------------------------------------------------------------------
# Checks
# ---------------------------------------------------------------------------
def ctl(root, *args):
    out = subprocess.run([DAEMON, "ctl", "--root", root, *args], capture_output=True,
                         text=True, timeout=60)
    return out.stdout


def send_requests(root):
    requests = []
    for line in ctl(root, "calls", "--input").splitlines():
        fields = line.split()
        if len(fields) >= 6 and fields[1] == "0x200":
            requests.append(bytes.fromhex(fields[5]))
    return requests


def cstr(data, offset, size):
    field = data[offset:offset + size]
    return field.split(b"\0", 1)[0].decode("utf-8", "replace")


def check_envelope(tag, m, folder):
    for name in ("sendMsg.eml", "connect.dat", "from.dat", "rcpt.dat"):
        mode = stat.S_IMODE(os.stat(os.path.join(folder, name)).st_mode)
        check(f"{tag} mode of {name}", oct(mode), oct(0o600))
    connect = open(os.path.join(folder, "connect.dat"), "rb").read()
    directory = "ur0:temp/attach/" + os.path.basename(folder)
    if m["mode"] == -1:
        check(f"{tag} connect.dat size", len(connect), 2 * 1056)
        check(f"{tag} connect record 1", struct.unpack_from("<II", connect, 0), (0, 4))
        check(f"{tag} connect record 1 rest", connect[8:1056].count(0), 1048)
        check(f"{tag} connect record 2", struct.unpack_from("<II", connect, 1056), (0, 3))
        check(f"{tag} connect directory", cstr(connect, 1056 + 8, 256), directory)
        check(f"{tag} connect pid", struct.unpack_from("<I", connect, 1056 + 1044)[0],
              int(os.path.basename(folder)[1:]))
    else:
        check(f"{tag} connect.dat size", len(connect), 0)
    sender = open(os.path.join(folder, "from.dat"), "rb").read()
    check(f"{tag} from.dat size", len(sender), 368)
    check(f"{tag} from.dat address", cstr(sender, 8, 256), m["from"])
    check(f"{tag} from.dat zero", sender[:8] + sender[8 + len(m["from"]):],
          bytes(368 - len(m["from"])))
    rcpt = open(os.path.join(folder, "rcpt.dat"), "rb").read()
    recipients = [a for a, _ in m["to"] + m["cc"] + m["bcc"]]
    check(f"{tag} rcpt.dat size", len(rcpt), 764 * len(recipients))
    check(f"{tag} rcpt.dat order", [cstr(rcpt, 764 * i + 8, 256) for i in range(len(recipients))],
          recipients)
    for i, addr in enumerate(recipients):
        record = rcpt[764 * i:764 * (i + 1)]
        check(f"{tag} rcpt record {i} zero", record[:8] + record[8 + len(addr):],
              bytes(764 - len(addr)))
    return directory


def check_request(tag, request, request_id, directory):
    check(f"{tag} request size", len(request), 1600)
    check(f"{tag} request word 0", struct.unpack_from("<I", request, 0)[0], 0)
    check(f"{tag} request id", struct.unpack_from("<I", request, 4)[0], request_id)
    check(f"{tag} request title id", request[8:40], bytes(32))
    check(f"{tag} request directory", cstr(request, 40, 256), directory)
    check(f"{tag} request directory zeros",
          request[40 + len(directory):296], bytes(256 - len(directory)))
    for offset, name in ((296, "connect.dat"), (361, "from.dat"), (426, "rcpt.dat"),
                         (491, "sendMsg.eml")):
        check(f"{tag} request name at {offset}", request[offset:offset + 65],
              name.encode() + bytes(65 - len(name)))
    check(f"{tag} request texts and flag", request[556:1600], bytes(1044))


def expected_addresses(pairs):
    return [(name or "", addr) for addr, name in pairs]


def got_addresses(msg, raw_msg, field):
    """The addresses of a field: the addr-specs as policy.default parses
    them; the names decoded by email.header from the raw field, which drops
    the white space between adjacent encoded words (RFC 2047 section 6.2)
    where the address parser keeps it. A fold that the writer puts inside a
    quoted name leaves its TAB in the name (RFC 5322 section 3.2.4); the
    names sent hold no TAB, so every TAB is taken out."""
    specs = [a.addr_spec for a in msg[field].addresses]
    unfolded = raw_msg[field].replace("\r\n", "").replace("\n", "")
    names = []
    for name, _ in email.utils.getaddresses([unfolded]):
        decoded = str(email.header.make_header(email.header.decode_header(name))) if name else ""
        names.append(decoded.replace("\t", ""))
    return list(zip(names, specs))


def check_message(tag, m, raw, message_id):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    raw_msg = email.message_from_bytes(raw, policy=email.policy.compat32)
    check(f"{tag} message defects", [str(d) for d in msg.defects], [])
    for part in msg.walk():
        check(f"{tag} part defects", [str(d) for d in part.defects], [])
        for key, value in part.items():
            unexpected = [str(d) for d in value.defects if str(d) not in ALLOWED_DEFECTS]
            check(f"{tag} header {key} defects", unexpected, [])
            if value.defects and key.lower() not in ("content-type", "content-disposition"):
                check(f"{tag} header {key} with defects", key, "a file-name parameter")

    names = [key for key, _ in msg.items()]
    expected = ["MIME-Version", "Date", "Message-ID", "From", "To"]
    expected += ["Cc"] if m["cc"] else []
    expected += ["Reply-To"] if m["reply_to"] else []
    expected += ["Subject"] if m["subject"] is not None else []
    expected += [name for name, _ in m["headers"]]
    group = ["X-GrpMsg-Platform", "X-GrpMsg-SystemVersion", "X-GrpMsg-SenderOpenQVID",
             "X-GrpMsg-MemberList", "X-GrpMsg-Envelope"]
    expected += group if m["mode"] == -1 else []
    check(f"{tag} header order", names[:len(expected)], expected)
    check(f"{tag} content headers",
          all(n.lower().startswith("content-") for n in names[len(expected):]), True)
    check(f"{tag} no Bcc", "Bcc" in msg, False)

    check(f"{tag} Message-ID", msg["Message-ID"], message_id)
    tick = int(message_id[1:].split(".", 1)[0], 16)
    sent_at = datetime.datetime(1, 1, 1, tzinfo=datetime.timezone.utc) + \
        datetime.timedelta(microseconds=tick)
    check(f"{tag} Date at the send's tick", email.utils.parsedate_to_datetime(msg["Date"]),
          sent_at.replace(microsecond=0))
    check(f"{tag} Message-ID domain", message_id.split("@", 1)[1], m["from"].split("@", 1)[1] + ">")
    check(f"{tag} From", got_addresses(msg, raw_msg, "From"), expected_addresses([(m["from"], m["from_name"])]))
    check(f"{tag} To", got_addresses(msg, raw_msg, "To"), expected_addresses(m["to"]))
    if m["cc"]:
        check(f"{tag} Cc", got_addresses(msg, raw_msg, "Cc"), expected_addresses(m["cc"]))
    if m["reply_to"]:
        check(f"{tag} Reply-To", got_addresses(msg, raw_msg, "Reply-To"),
              expected_addresses([m["reply_to"]]))
    if m["subject"] is not None:
        check(f"{tag} Subject", msg["Subject"], m["subject"])
    for name, value in m["headers"]:
        check(f"{tag} {name}", msg[name], value)
    if m["mode"] == -1:
        check(f"{tag} Platform", msg["X-GrpMsg-Platform"], "vexa")
        check(f"{tag} SystemVersion", msg["X-GrpMsg-SystemVersion"], SYSTEM_VERSION)
        check(f"{tag} SenderOpenQVID", msg["X-GrpMsg-SenderOpenQVID"], OPEN_ID)
        check(f"{tag} MemberList", msg["X-GrpMsg-MemberList"],
              member_list(m["from"], [a for a, _ in m["to"]]))
        check(f"{tag} Envelope", msg["X-GrpMsg-Envelope"], "user")

    parts = list(msg.iter_parts()) if msg.is_multipart() else [msg]
    count = len(m["bodies"]) + len(m["attachments"])
    if count == 0:
        check(f"{tag} empty message", (msg.get_content_type(), msg.get_content()),
              ("text/plain", ""))
        return
    check(f"{tag} part count", len(parts), count)
    for i, body in enumerate(m["bodies"]):
        part = parts[i]
        check(f"{tag} body {i} type", part.get_content_type(), "text/plain")
        check(f"{tag} body {i} text", part.get_content(), body)
    for i, a in enumerate(m["attachments"]):
        part = parts[len(m["bodies"]) + i]
        check(f"{tag} attachment {i} type", part.get_content_type(), a["type"])
        check(f"{tag} attachment {i} disposition", part.get_content_disposition(), "attachment")
        check(f"{tag} attachment {i} name", part.get_filename(), a["sent_name"])
        check(f"{tag} attachment {i} bytes", part.get_payload(decode=True), a["bytes"])


def main():
    rng = random.Random(int(os.environ.get("QEL_ORACLE_SEED", "16016")))
    root = tempfile.mkdtemp(prefix="send-oracle.")
    daemon = None
    try:
        os.makedirs(os.path.join(root, "app0"))
        subprocess.run([MAILSTORE, "create", os.path.join(root, "mail0"), "--account", "alice"],
                       check=True, capture_output=True)
        daemon = subprocess.Popen([DAEMON, "--root", root], stdout=subprocess.PIPE, text=True)
        if "ready" not in daemon.stdout.readline():
            print("mailresidentd did not start", file=sys.stderr)
            return 1
        env = dict(os.environ, QEL_OPEN_ID=OPEN_ID)
        sent = refused = 0
        for k in range(MESSAGES):
            m = make_message(rng, k, root)
            tag = f"message {k}"
            ctl(root, "calls", "--clear")
            run = subprocess.run([TOOL, "--root", root, *tool_args(m)], capture_output=True,
                                 env=env, timeout=300)
            lines = [line.split("\t") for line in run.stdout.decode().splitlines()]
            finals = [f for f in lines if f[0] == "final"]
            events = [f for f in lines if f[0] == "event" and f[2] == "67"]
            if m["charset"] in ("ISO-2022-JP", "Shift_JIS"):
                refused += 1
                check(f"{tag} unnamed charset", (run.returncode, finals[0][1] if finals else None),
                      (1, "-60"))
                check(f"{tag} unnamed charset sends nothing", send_requests(root), [])
                continue
            if run.returncode != 0 or not finals or finals[0][1] != "0":
                failures.append(tag)
                print(f"FAIL {tag}: exit {run.returncode}: {run.stdout.decode()}"
                      f"{run.stderr.decode()}", file=sys.stderr)
                continue
            sent += 1
            message_id = finals[0][3]
            requests = send_requests(root)
            check(f"{tag} one send request", len(requests), 1)
            if not requests:
                continue
            folder = os.path.join(root, "wd0", cstr(requests[0], 40, 256).rsplit("/", 1)[1])
            directory = check_envelope(tag, m, folder)
            check_request(tag, requests[0], int(events[0][1]), directory)
            check_message(tag, m, open(os.path.join(folder, "sendMsg.eml"), "rb").read(),
                          message_id)
        print(f"{sent} messages sent and checked, {refused} refused charsets")
    finally:
        if daemon is not None:
            daemon.terminate()
            daemon.wait(timeout=10)
        shutil.rmtree(root, ignore_errors=True)
    if failures:
        print(f"{len(failures)} checks failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
