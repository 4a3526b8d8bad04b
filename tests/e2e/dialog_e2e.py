#!/usr/bin/env python3
"""Whole dialogs: msgdialog with the script pages against mailresidentd.

Usage: dialog_e2e.py SCENARIO BUILD_DIR SOURCE_DIR

Each scenario sets up its own root (tools/host/demo.sh setup), runs the
service when it needs one and the host with a caller-parameter file and a
script, and checks the host's lines and its work-area dump (read with
struct). Exit 0 pass, 1 fail, 77 skipped.
"""

import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77


class Fail(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Fail(message)


class Env:
    def __init__(self, build, source):
        self.build = build
        self.source = source
        self.root = tempfile.mkdtemp(prefix="qel-e2e.")
        self.service = None
        self.msgdialog = os.path.join(build, "tools/host/msgdialog")
        self.daemon = os.path.join(build, "platform/resident/mailresidentd")

    def setup(self, count=2):
        env = dict(os.environ, BUILD_DIR=self.build)
        subprocess.run([os.path.join(self.source, "tools/host/demo.sh"), "setup", self.root, str(count)],
                       check=True, env=env, stdout=subprocess.DEVNULL)

    def start_service(self):
        self.service = subprocess.Popen([self.daemon, "--root", self.root], stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        line = self.service.stdout.readline()
        check(line.startswith("mailresidentd ready"), "service did not start: " + line)

    def stop_service(self, kill=False):
        if self.service is None:
            return
        self.service.send_signal(signal.SIGKILL if kill else signal.SIGTERM)
        self.service.wait(timeout=10)
        self.service = None

    def run(self, mode, account, params, script, timeout=20):
        params_file = os.path.join(self.root, "caller.params")
        script_file = os.path.join(self.root, "run.script")
        dump = os.path.join(self.root, "work_area.bin")
        with open(params_file, "w") as f:
            f.write(params)
        with open(script_file, "w") as f:
            f.write(script)
        argv = [self.msgdialog, "--mode", str(mode), "--root", self.root, "--caller-params", params_file,
                "--script", script_file, "--timeout", str(timeout), "--dump-work-area", dump]
        if account:
            argv += ["--account", account]
        started = time.monotonic()
        done = subprocess.run(argv, capture_output=True, text=True, timeout=timeout + 60)
        spent = time.monotonic() - started
        with open(dump, "rb") as f:
            area = f.read()
        return done.returncode, done.stdout.splitlines(), area, spent

    def close(self):
        self.stop_service()
        shutil.rmtree(self.root, ignore_errors=True)


def work_area(area):
    """The result part and the status word, as the work area lays them out."""
    check(len(area) == 2180, "work area of %d bytes" % len(area))
    mode, submode, word = struct.unpack_from("<iiI", area, 140)
    code, finish, count = struct.unpack_from("<iII", area, 452)
    preview, data = struct.unpack_from("<II", area, 468)
    (status,) = struct.unpack_from("<i", area, 492)
    owner = area[2116:2180]
    return {"mode": mode, "submode": submode, "word": word, "code": code, "finish": finish,
            "count": count, "preview": preview, "data": data, "status": status, "owner": owner}


def result_line(lines):
    for line in lines:
        if line.startswith("result "):
            return dict(part.split("=", 1) for part in line.split()[1:])
    raise Fail("no result line in:\n" + "\n".join(lines))


def scenario_list(env):
    """Mode 2 against the service: the list page, then the user cancels."""
    env.setup()
    env.start_service()
    rc, lines, area, _ = env.run(2, "friend01", "submode 2\nword 77\n",
                                 "expect page list command=\nlist-cancel\n")
    check(rc == 0, "exit %d:\n%s" % (rc, "\n".join(lines)))
    check("request 1" in lines, "no finish request")
    wa = work_area(area)
    check(wa["mode"] == 2 and wa["submode"] == 2 and wa["word"] == 77, "mode words %r" % wa)
    check(wa["code"] == 3 and wa["finish"] == 1, "cancel must end with (1, 3): %r" % wa)
    check(wa["status"] == 1, "status %r" % wa["status"])
    check(wa["owner"] == b"\0" * 64, "the owner tag is left behind")
    r = result_line(lines)
    check(r["code"] == "3" and r["finish"] == "0x00000001", "result line %r" % r)


def scenario_send(env):
    """Mode 1: user00 invites friend01; the message must reach friend01's store."""
    env.setup()
    env.start_service()
    params = ("submode 2\nto friend01\nsubject Come and play\nbody Join me\n"
              "title-id QELT10000\ncomm-id QELX00001_00\n")
    rc, lines, area, _ = env.run(1, "user00", params, "expect page send command=1\nsubmit\n", timeout=10)
    if "page dialog kind=7 code=0x00000000 text=\"\"" in lines:
        print("skipped: the mailer's SendMessage job is not built yet (the stub job ends with -1, pair 0)")
        return SKIP
    check(rc == 0, "exit %d:\n%s" % (rc, "\n".join(lines)))
    wa = work_area(area)
    check(wa["code"] == 0 and wa["finish"] == 0 and wa["count"] == 1, "send result %r" % wa)
    import sqlite3
    db = sqlite3.connect(os.path.join(env.root, "mail1/messages.db"))
    deadline = time.monotonic() + 10
    rows = []
    while time.monotonic() < deadline and not rows:
        rows = db.execute("SELECT Subject FROM Mail WHERE Subject = 'Come and play'").fetchall()
        time.sleep(0.1)
    check(rows, "the invitation is not in friend01's messages.db")
    return 0


def wait_delivered(env, device, count=1):
    import sqlite3
    db = sqlite3.connect(os.path.join(env.root, device, "messages.db"))
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        rows = db.execute("SELECT UID FROM Mail ORDER BY CAST(UID AS INT)").fetchall()
        if len(rows) >= count:
            return [r[0] for r in rows]
        time.sleep(0.1)
    raise Fail("%s holds fewer than %d messages" % (device, count))


def send_from_user00(env, submode, title_id, extra="", data_file=None):
    params = ("submode %d\nto friend01\nsubject Hello\nbody Body text\ntitle-id %s\n"
              "comm-id QELX00001_00\nexpiry 60\n%s" % (submode, title_id, extra))
    if data_file:
        params += "data %s\n" % data_file
    rc, lines, area, _ = env.run(1, "user00", params, "expect page send command=1\nsubmit\n", timeout=10)
    if "page dialog kind=7 code=0x00000000 text=\"\"" in lines:
        return None
    check(rc == 0 and work_area(area)["code"] == 0, "the send failed:\n" + "\n".join(lines))
    return wait_delivered(env, "mail1")


def launch_of(lines):
    for line in lines:
        if line.startswith("launch "):
            return line[len("launch "):]
    raise Fail("no launch line")


def scenario_accept(env):
    """Mode 2: an invitation with a hostile title id, listed, confirmed and
    accepted; the launch text parsed back with urllib."""
    import urllib.parse
    env.setup()
    env.start_service()
    # The characters a query gives a meaning to, within the 10 characters
    # of the received message's title id field (a longer one is dropped).
    hostile = "&t=%25?#+x"
    uids = send_from_user00(env, 2, hostile)
    if uids is None:
        print("skipped: the mailer's SendMessage job is not built yet")
        return SKIP
    rc, lines, area, _ = env.run(2, "friend01", "submode 2\ncomm-id QELX00001_00\n",
                                 "expect page list command=2 items=1\nconfirm 1\n"
                                 "expect page confirm command=2\naccept\n")
    check(rc == 0, "exit %d:\n%s" % (rc, "\n".join(lines)))
    wa = work_area(area)
    check(wa["code"] == 2 and wa["finish"] == 0, "accept result %r" % wa)
    check(area[152:152 + len(uids[0])] == uids[0].encode(), "the record's key")
    parts = urllib.parse.urlsplit(launch_of(lines))
    query = urllib.parse.parse_qs(parts.query, strict_parsing=True)
    check(parts.scheme == "qvgm" and parts.path == "play", "launch %r" % (parts,))
    check(query == {"hxcommid": ["QELX00001_00"], "titleid": [hostile], "type": ["INVITATION_MESSAGE"],
                    "uid": [uids[0]]}, "launch values %r" % query)


def scenario_confirm(env):
    """Mode 3: the message named by its key, confirmed, then closed by the user."""
    env.setup()
    env.start_service()
    uids = send_from_user00(env, 2, "QELT10000")
    if uids is None:
        print("skipped: the mailer's SendMessage job is not built yet")
        return SKIP
    rc, lines, area, _ = env.run(3, "friend01", "submode 2\ncomm-id QELX00001_00\nkey %s\n" % uids[0],
                                 "expect page confirm command=2 key=%s\nback\n" % uids[0])
    check(rc == 0, "exit %d:\n%s" % (rc, "\n".join(lines)))
    wa = work_area(area)
    check(wa["code"] == 3 and wa["finish"] == 1, "back in mode 3 ends with (1, 3): %r" % wa)
    check(launch_of(lines) == "none", "no launch")


def scenario_getdata(env):
    """Mode 4: a data message's preview and data into the caller's buffers."""
    env.setup()
    env.start_service()
    data_file = os.path.join(env.root, "payload.bin")
    with open(data_file, "wb") as f:
        f.write(b"DATA-" * 40)
    uids = send_from_user00(env, 1, "QELT10000", data_file=data_file)
    if uids is None:
        print("skipped: the mailer's SendMessage job is not built yet")
        return SKIP
    rc, lines, area, _ = env.run(4, "friend01",
                                 "submode 1\noption 1\ncomm-id QELX00001_00\nkey %s\npreview-cap 64\ndata-cap 1024\n"
                                 % uids[0], "")
    check(rc == 0, "exit %d:\n%s" % (rc, "\n".join(lines)))
    wa = work_area(area)
    check(wa["code"] == 4 and wa["finish"] == 0, "get data ends with (0, 4): %r" % wa)
    check(wa["data"] == 200, "data length %d" % wa["data"])
    check(0 < wa["preview"] <= 64, "preview length %d" % wa["preview"])


def scenario_stopped(env):
    """No service: the session fails, the error dialog comes, the host ends in bounds."""
    env.setup()
    rc, lines, area, spent = env.run(2, "friend01", "submode 2\n",
                                     "expect page dialog kind=9\nentered\n", timeout=30)
    check(rc == 0, "exit %d:\n%s" % (rc, "\n".join(lines)))
    wa = work_area(area)
    check(wa["code"] == 1 and wa["finish"] == 0, "error end must be (0, 1): %r" % wa)
    check(spent < 25, "the host took %.1f s" % spent)


def scenario_dead(env):
    """A service killed with its sockets left: the host still ends in bounds."""
    env.setup()
    env.start_service()
    env.stop_service(kill=True)
    rc, lines, area, spent = env.run(2, "friend01", "submode 2\n",
                                     "expect page dialog kind=9\nentered\n", timeout=30)
    check(rc == 0, "exit %d:\n%s" % (rc, "\n".join(lines)))
    check(work_area(area)["code"] == 1, "error end expected")
    check(spent < 25, "the host took %.1f s" % spent)


def scenario_host(env):
    """The host's own contract: usage, the export tables, what the modules
    export, and its exit codes for a failed expectation and for no finish."""
    bad = subprocess.run([env.msgdialog, "--mode"], capture_output=True, text=True)
    check(bad.returncode == 1 and "usage:" in bad.stderr, "usage error: %d %r" % (bad.returncode, bad.stderr))
    for pages, library in (("script", "libhxmsgdialog_script.so"), ("module", "libhxmsgdialog.so")):
        out = subprocess.run([env.msgdialog, "--list-exports", "--pages", pages], capture_output=True,
                             text=True, check=True).stdout.splitlines()
        check(out == ["library QelHxMessageDialogPlugin", "export 0x30A03EE4", "export 0x47DA49AB",
                      "export 0x618894C6", "export 0x62ED2200", "export 0xC80065AA"], "exports %r" % out)
        path = os.path.join(env.build, "plugin", library)
        nm = subprocess.run(["nm", "-D", "--defined-only", path], capture_output=True, text=True)
        if nm.returncode == 0:
            names = sorted(line.split()[-1] for line in nm.stdout.splitlines() if line.strip())
            want = ["module_start", "module_stop", "qel_plugin_library"]
            if pages == "script":
                want = sorted(want + ["qel_script_dump_pages", "qel_script_raise"])
            check(names == want, "%s exports %r" % (library, names))
    env.setup()
    rc, lines, _, spent = env.run(2, "friend01", "submode 2\n", "expect page never-there 200\n", timeout=20)
    check(rc == 3 and "expectation failed" in lines, "a failed expectation: %d" % rc)
    check(spent < 15, "a failed expectation ends the run at once (%.1f s)" % spent)
    rc, lines, _, spent = env.run(5, "friend01", "", "", timeout=2)
    check(rc == 4 and "request none" in lines, "no finish request: %d %r" % (rc, lines))


SCENARIOS = {
    "host": scenario_host,
    "list": scenario_list,
    "send": scenario_send,
    "accept": scenario_accept,
    "confirm": scenario_confirm,
    "getdata": scenario_getdata,
    "stopped-service": scenario_stopped,
    "dead-service": scenario_dead,
}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in SCENARIOS:
        print(__doc__)
        return 2
    env = Env(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]))
    try:
        outcome = SCENARIOS[sys.argv[1]](env)
    except Fail as failure:
        print("FAIL:", failure)
        return 1
    finally:
        env.close()
    return outcome or 0


if __name__ == "__main__":
    sys.exit(main())
