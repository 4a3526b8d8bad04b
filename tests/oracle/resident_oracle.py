#!/usr/bin/env python3
"""Sends messages built with Python's email and struct through mailresidentd
(by rolkcall), pulls them into the recipient's store and checks the rows with
sqlite3 against the headers, the stored .eml byte for byte and through
email's parser, the database's integrity and the files left; then throws
random and truncated frames at its sockets and checks that it still serves.

usage: resident_oracle.py MAILRESIDENTD ROLKCALL MAILSTORE
Exit 0 when all holds, 1 otherwise, 77 when a Python module is missing.
"""
import os
import random
import socket
import struct
import subprocess
import sys
import tempfile

try:
    import email
    import email.policy
    import email.utils
    import sqlite3
    from email.message import EmailMessage
except ImportError as missing:
    print(f"python3 module missing: {missing}", file=sys.stderr)
    sys.exit(77)

DAEMON, ROLKCALL, MAILSTORE = sys.argv[1:4]
failures = []


def check(name, got, want):
    if got != want:
        failures.append(name)
        print(f"FAIL {name}: got {got!r}, want {want!r}", file=sys.stderr)


def rolkcall(root, account, *args):
    out = subprocess.run([ROLKCALL, "--root", root, "--account", account, *args],
                         capture_output=True, text=True, timeout=60)
    lines = dict(line.split(" ", 1) for line in out.stdout.splitlines() if " " in line)
    return out.returncode, int(lines.get("result", "0xffffffff"), 16), bytes.fromhex(
        lines.get("answer", ""))


def word(answer, index):
    return struct.unpack_from("<I", answer, index * 4)[0]


def record(size, address=""):
    out = bytearray(size)
    out[8:8 + len(address)] = address.encode()
    return bytes(out)


def build_message(k, sender, to, members):
    m = EmailMessage(policy=email.policy.SMTP)
    m["Date"] = email.utils.format_datetime(
        email.utils.parsedate_to_datetime("Tue, 01 Dec 2026 10:00:00 +0000"))
    m["Message-ID"] = f"<18AB{k:04X}.0000{k:04X}@hx.example>"
    m["From"] = f"{sender.split('@')[0]} <{sender}>"
    m["To"] = ", ".join(to)
    m["Subject"] = ["Join my game", "Caf\u00e9 \u65e5\u672c", "Save data \"3\""][k % 3]
    headers = [("X-GrpMsg-MessageKind", "4" if k % 2 == 0 else "7"),
               ("X-GrpMsg-TitleID", "QELT10001"),
               ("X-GrpMsg-HXCommunicationID", "QELX00001_00"),
               ("X-GrpMsg-ContentID", f"QC0001-{k}"),
               ("X-GrpMsg-TitleName", "Star Runner"),
               ("X-GrpMsg-Platform", "vexa"),
               ("X-GrpMsg-SystemVersion", "1.670011"),
               ("X-GrpMsg-SenderOpenQVID", "0" * 32),
               ("X-GrpMsg-MemberList", members),
               ("X-GrpMsg-Envelope", "user")]
    if k % 3 == 1:
        headers.append(("X-GrpMsg-ExpiredDate", "Wed, 30 Dec 2026 00:00:00 +0000"))
    for name, value in headers:
        m[name] = value
    m.set_content(f"See you there, round {k}\n")
    if k % 2 == 1:
        m.add_attachment(bytes(random.Random(k).randbytes(3000 + k * 1000)),
                         maintype="application", subtype="octet-stream",
                         filename="Attachment.dat")
    return m.as_bytes()


def start(root):
    p = subprocess.Popen([DAEMON, "--root", root], stdout=subprocess.PIPE, text=True)
    line = p.stdout.readline()
    if not line.startswith("mailresidentd ready pid"):
        raise SystemExit(f"mailresidentd did not start: {line!r}")
    return p


def frames_leave_it_serving(root):
    """Random and truncated frames on both sockets close only their own
    connection."""
    rng = random.Random(7)
    for name in ("QelMailProxy", "QelWubMailRs"):
        for n in range(40):
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.settimeout(2)
            s.connect(os.path.join(root, "run", name))
            if n % 4 == 0:
                blob = rng.randbytes(rng.randrange(1, 300))
            elif n % 4 == 1:  # a call before any hello
                blob = struct.pack("<IIIIiI", 24, 3, 1, 0, 0, 16) + b"\0" * 4
            elif n % 4 == 2:  # a hello cut short
                blob = struct.pack("<IIIIiI", 224, 1, 0, 0, 0, 0) + b"\0" * rng.randrange(200)
            else:  # a length out of range
                blob = struct.pack("<II", 0xFFFFFFF0, 3) + rng.randbytes(64)
            try:
                s.sendall(blob)
                s.shutdown(socket.SHUT_WR)
                s.recv(64)
            except OSError:
                pass
            s.close()
    rc, result, _ = rolkcall(root, "mail0", "call", "0")
    check("serving after bad frames", (rc, result), (0, 0))


def main():
    with tempfile.TemporaryDirectory(prefix="qelres.") as root:
        for device, online in (("mail0", "alice"), ("mail1", "bob"), ("mail2", "carol")):
            subprocess.run([MAILSTORE, "create", f"{root}/{device}", "--account", online],
                           check=True)
        daemon = start(root)
        try:
            rc, result, answer = rolkcall(root, "mail0", "call", "0x8c", "--words", "pid",
                                          "--out", "256")
            check("0x8c", (rc, result), (0, 0))
            directory = answer.split(b"\0")[0].decode()
            pid = int(directory.rsplit("p", 1)[1])
            folder = os.path.join(root, "wd0", f"p{pid}")
            sent = {}
            for k in range(6):
                sender = "alice@hx.example"
                to = ["bob@hx.example"] + (["carol@hx.example"] if k % 2 == 0 else [])
                members = ",".join(sorted({a.split("@")[0] for a in [sender] + to}))
                eml = build_message(k, sender, to, members)
                connect = bytearray(2112)
                struct.pack_into("<II", connect, 0, 0, 4)
                struct.pack_into("<II", connect, 1056, 0, 3)
                connect[1056 + 8:1056 + 8 + len(directory)] = directory.encode()
                struct.pack_into("<I", connect, 1056 + 1044, pid)
                files = {"sendMsg.eml": eml, "connect.dat": bytes(connect),
                         "from.dat": record(368, sender),
                         "rcpt.dat": b"".join(record(764, a) for a in to + [sender])}
                for name, data in files.items():
                    with open(os.path.join(folder, name), "wb") as f:
                        f.write(data)
                args = ["call", "0x200", "--word", f"4:{k + 1}", "--put", "8:QELT10001",
                        "--put", f"40:{directory}", "--put", "296:connect.dat",
                        "--put", "361:from.dat", "--put", "426:rcpt.dat",
                        "--put", "491:sendMsg.eml", "--size", "1600", "--out", "24"]
                rc, result, answer = rolkcall(root, "mail0", *args)
                check(f"send {k}", (rc, result, word(answer, 4) if len(answer) >= 20 else 0),
                      (0, 0, 250))
                sent[k] = eml
            for device in ("mail1", "mail2"):
                rc, result, answer = rolkcall(root, device, "call", "0x01", "--words", "1,3",
                                              "--word", "1044:pid", "--size", "1056",
                                              "--out", "264")
                session = word(answer, 1)
                rc, result, _ = rolkcall(root, device, "call", "0x88", "--words",
                                         f"2,{session},0")
                check(f"commit {device}", (rc, result), (0, 0))
        finally:
            daemon.terminate()
            daemon.wait(timeout=10)

        for device, expect in (("mail1", range(6)), ("mail2", range(0, 6, 2))):
            store = os.path.join(root, device)
            db = sqlite3.connect(os.path.join(store, "messages.db"))
            check(f"{device} integrity", db.execute("PRAGMA integrity_check").fetchone()[0], "ok")
            rows = db.execute("SELECT UID, From_, Subject, DateTime, SendDate, MessageTypeId, "
                              "X_GrpMsg_MessageKind, X_GrpMsg_ContentID, X_GrpMsg_ExpiredDate, "
                              "ExistMyselfTo, MemberList, Preview, Size FROM Mail "
                              "ORDER BY CAST(UID AS INTEGER)").fetchall()
            check(f"{device} rows", len(rows), len(expect))
            for (uid, from_, subject, date, send_date, type_id, kind, content, expiry, myself,
                 members, preview, size), k in zip(rows, expect):
                eml = sent[k]
                parsed = email.message_from_bytes(eml, policy=email.policy.default)
                bucket = f"{int(uid) // 100 * 100:07x}"
                with open(os.path.join(store, bucket, f"{uid}.eml"), "rb") as f:
                    stored = f.read()
                check(f"{device}/{uid} bytes", stored, eml)
                again = email.message_from_bytes(stored, policy=email.policy.default)
                check(f"{device}/{uid} defects", [str(d) for d in again.defects], [])
                check(f"{device}/{uid} from", from_, "alice")
                check(f"{device}/{uid} subject", subject, str(parsed["Subject"]))
                when = email.utils.parsedate_to_datetime(parsed["Date"])
                tick = (int(when.timestamp()) + 62135596800) * 1000000
                check(f"{device}/{uid} dates", (date, send_date), (tick, tick))
                check(f"{device}/{uid} kind", (kind, type_id), (int(parsed["X-GrpMsg-MessageKind"]),
                                                                3 if k % 2 == 0 else 4))
                check(f"{device}/{uid} content", content, parsed["X-GrpMsg-ContentID"])
                exp = parsed["X-GrpMsg-ExpiredDate"]
                want_exp = "" if exp is None else (int(email.utils.parsedate_to_datetime(
                    exp).timestamp()) + 62135596800) * 1000000
                check(f"{device}/{uid} expiry", expiry, want_exp)
                check(f"{device}/{uid} myself", myself, 1)
                check(f"{device}/{uid} members", members, str(parsed["X-GrpMsg-MemberList"]))
                body = parsed.get_body(("plain",)).get_content().strip()
                check(f"{device}/{uid} preview", preview, body)
                check(f"{device}/{uid} size", size, len(eml))
                eml_row = db.execute("SELECT length(Message) FROM Eml WHERE UID = ?",
                                     (uid,)).fetchone()
                check(f"{device}/{uid} eml row", eml_row is not None, len(eml) <= 8192)
            left = [n for _, _, names in os.walk(store) for n in names
                    if n.endswith((".lock", ".tmp"))]
            check(f"{device} files left", left, [])
            db.close()

        daemon = start(root)
        try:
            frames_leave_it_serving(root)
        finally:
            daemon.terminate()
            daemon.wait(timeout=10)
    if failures:
        print(f"{len(failures)} checks failed", file=sys.stderr)
        return 1
    print("resident oracle: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
