#!/usr/bin/env python3
"""End to end through a mailresidentd child: account A (alice) sends
messages written with Python's email to B (bob) through the service's own
delivery (0x200, by rolkcall); B's mailapitool sync lists their UIDs, read
gives back every header, text and attachment byte as Python reads the sent
bytes, and flag UID 2 set shows in B's messages.db. With the service's
partial deliveries, a part missing from B's copy is -1 under --cache-only
with no 0x0D call, and is fetched through 0x0D with progress otherwise.

usage: mailapi_receive_e2e.py MAILRESIDENTD MAILSTORE MAILAPITOOL ROLKCALL
Exit 0 when all holds, 1 otherwise, 77 when a module is missing.
"""
import os
import random
import sqlite3
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mailapi_read_oracle as reading  # noqa: E402  (reads the same first three arguments)

try:
    import email.policy
    from email.message import EmailMessage
except ImportError as missing:
    print(f"python3 module missing: {missing}", file=sys.stderr)
    sys.exit(77)

DAEMON, MAILSTORE, TOOL, ROLKCALL = sys.argv[1:5]
failures = []


def check(name, got, want):
    if got != want:
        failures.append(name)
        print(f"FAIL {name}:\n  got:  {got!r:.800}\n  want: {want!r:.800}", file=sys.stderr)


def rolkcall(root, account, *args):
    out = subprocess.run([ROLKCALL, "--root", root, "--account", account, *args],
                         capture_output=True, text=True, timeout=60)
    lines = dict(line.split(" ", 1) for line in out.stdout.splitlines() if " " in line)
    return out.returncode, int(lines.get("result", "0xffffffff"), 16), bytes.fromhex(
        lines.get("answer", ""))


def ctl(root, *args):
    return subprocess.run([DAEMON, "ctl", "--root", root, *args], capture_output=True,
                          text=True, timeout=60).stdout


def tool(root, *args):
    out = subprocess.run([TOOL, "--root", root, "--account", "mail1", *args],
                         capture_output=True, timeout=300)
    return out.returncode, [line.split("\t") for line in out.stdout.decode("latin-1").splitlines()]


def record(size, address=""):
    out = bytearray(size)
    out[8:8 + len(address)] = address.encode()
    return bytes(out)


def message(k, attachment_bytes):
    m = EmailMessage()
    m["From"] = "Alice Example <alice@hx.example>"
    m["To"] = '"Bob, the Builder" <bob@hx.example>'
    m["Subject"] = ["Join my game", "Caf\u00e9 \u65e5\u672c tonight"][k % 2]
    m["Date"] = "Tue, 01 Dec 2026 10:00:00 +0000"
    m["Message-ID"] = f"<E2E{k:04d}@hx.example>"
    m["X-GrpMsg-MessageKind"] = "7"
    m["X-GrpMsg-HXCommunicationID"] = "QELX00001_00"
    for name, value in (("X-GrpMsg-Platform", "vexa"), ("X-GrpMsg-SystemVersion", "1.670011"),
                        ("X-GrpMsg-SenderOpenQVID", "0" * 32), ("X-GrpMsg-MemberList", "alice,bob"),
                        ("X-GrpMsg-Envelope", "user")):
        m[name] = value
    m.set_content(f"round {k}: see the data\n")
    m.add_attachment(random.Random(k).randbytes(attachment_bytes), maintype="application",
                     subtype="octet-stream", filename=f"data-{k}.bin")
    m.add_attachment(random.Random(k + 50).randbytes(700), maintype="image", subtype="png",
                     filename="icon.png")
    return m.as_bytes(policy=email.policy.SMTP)


def send(root, k, eml):
    """A's send of eml to B through the proxy's 0x200."""
    rc, result, answer = rolkcall(root, "mail0", "call", "0x8c", "--words", "pid", "--out", "256")
    directory = answer.split(b"\0")[0].decode()
    pid = int(directory.rsplit("p", 1)[1])
    folder = os.path.join(root, "wd0", f"p{pid}")
    connect = bytearray(2112)
    struct.pack_into("<II", connect, 0, 0, 4)
    struct.pack_into("<II", connect, 1056, 0, 3)
    connect[1056 + 8:1056 + 8 + len(directory)] = directory.encode()
    struct.pack_into("<I", connect, 1056 + 1044, pid)
    files = {"sendMsg.eml": eml, "connect.dat": bytes(connect),
             "from.dat": record(368, "alice@hx.example"),
             "rcpt.dat": record(764, "bob@hx.example") + record(764, "alice@hx.example")}
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    args = ["call", "0x200", "--word", f"4:{k + 1}", "--put", "8:QELT10001",
            "--put", f"40:{directory}", "--put", "296:connect.dat", "--put", "361:from.dat",
            "--put", "426:rcpt.dat", "--put", "491:sendMsg.eml", "--size", "1600", "--out", "24"]
    rc, result, answer = rolkcall(root, "mail0", *args)
    check(f"send {k}", (rc, result), (0, 0))


def synced_uids(root):
    rc, lines = tool(root, "mode", "1", "sync")
    check("sync exit", rc, 0)
    return [line[2] for line in lines if line[0] == "new"]


def calls(root):
    return [line.split()[1] for line in ctl(root, "calls").splitlines() if len(line.split()) > 1]


def main():
    with tempfile.TemporaryDirectory(prefix="qele2e.") as root:
        for device, online in (("mail0", "alice"), ("mail1", "bob")):
            subprocess.run([MAILSTORE, "create", f"{root}/{device}", "--account", online],
                           check=True)
        daemon = subprocess.Popen([DAEMON, "--root", root], stdout=subprocess.PIPE, text=True)
        try:
            if not daemon.stdout.readline().startswith("mailresidentd ready"):
                raise SystemExit("mailresidentd did not start")
            sent = message(0, 30000)
            send(root, 0, sent)
            uids = synced_uids(root)
            check("one new message", len(uids), 1)
            uid = uids[0]
            db = sqlite3.connect(os.path.join(root, "mail1", "messages.db"))
            for mode in (0, 1, 2):
                rc, got = tool(root, "mode", str(mode), "read", uid, "--hex",
                               *sum((["--header", h] for h in reading.HEADERS), []))
                got = [line for line in got if line[0] not in ("event", "start", "stop", "mode")]
                want = reading.expected_lines(sent, mode)
                check(f"read mode {mode} exit", rc, 0)
                for i in range(max(len(got), len(want))):
                    g = got[i] if i < len(got) else None
                    w = want[i] if i < len(want) else None
                    if g is None or w is None or not reading.same_line(g, w):
                        check(f"read mode {mode} line {i}", g, w)
                        break
            rc, lines = tool(root, "flag", uid, "2", "set")
            check("flag", (rc, [line for line in lines if line[0] == "final"]), (0, [["final", "0"]]))
            flags = db.execute("SELECT Flags FROM Mail WHERE UID = ?", [uid]).fetchone()[0]
            check("seen in messages.db", flags & 2, 2)
            check("synced again: nothing new", synced_uids(root), [])

            # A partial delivery: B's copy lacks its attachments' bodies.
            check("partial on", ctl(root, "partial", "on").strip(), "ok")
            sent = message(1, 20000)
            send(root, 1, sent)
            uid = synced_uids(root)[0]
            ctl(root, "calls", "--clear")
            rc, lines = tool(root, "mode", "1", "read", uid, "--cache-only")
            attachment = [line for line in lines if line[0] == "part" and line[1] == "1"]
            check("cache only: the missing part is -1",
                  [line[5:] for line in attachment], [["!-1", "!-1"]])
            check("cache only: no 0x0D call", "0xd" in calls(root), False)
            rc, lines = tool(root, "mode", "1", "read", uid, "--async", "--hex")
            # The first part operation that meets the missing part fetches it.
            progress = [line for line in lines if line[0] == "event" and 42 <= int(line[2]) <= 52
                        and line[3] in ("6", "4")]
            check("fetched: progress events", len(progress) > 0, True)
            check("fetched: 0x0D called", "0xd" in calls(root), True)
            want = reading.expected_lines(sent, 1)
            got = [line for line in lines if line[0] in ("part", "attachment")]
            check("fetched: every part and attachment byte",
                  got, [line for line in want if line[0] in ("part", "attachment")])
        finally:
            daemon.terminate()
            daemon.wait()
    if failures:
        print(f"{len(failures)} failures", file=sys.stderr)
        return 1
    print("sent, synced, read back whole, flagged, and a missing part fetched with progress")
    return 0


if __name__ == "__main__":
    sys.exit(main())
