#!/usr/bin/env python3
"""The title-information look-up against a loopback Python http.server:
download paths checked with Python's hmac, fields compared with Python's
ElementTree applying the look-up's rules over generated documents, and the
hostile answers (short, endless, slow, failing, DOCTYPE, entity bomb)."""
import hashlib
import hmac
import http.server
import os
import random
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET

NO_TITLE_INFO = "0x80550788"
REFUSED_ID = "0x8055070C"
HOST = "tmdb.np.title.example"


class Handler(http.server.BaseHTTPRequestHandler):
    scripts = {}
    seen = []

    def log_message(self, *args):
        pass

    def do_GET(self):
        Handler.seen.append((self.path, self.headers.get("Host")))
        script = Handler.scripts.get(self.path)
        if script is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        status, body, mode = script
        self.send_response(status)
        if mode == "length":
            self.send_header("Content-Length", str(len(body)))
        elif mode.startswith("lie:"):
            self.send_header("Content-Length", mode[4:])
        self.send_header("Connection", "close")
        self.end_headers()
        try:
            if mode == "bytewise":
                for i in range(len(body)):
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
            elif mode == "endless":
                end = time.time() + 10
                while time.time() < end:
                    self.wfile.write(b"<name>" + b"x" * 1000 + b"</name>")
            elif mode == "slow":
                for i in range(len(body)):
                    time.sleep(0.5)
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
            else:
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True


def download_path(title_id, key):
    digest = hmac.new(key, title_id[:13].encode(), hashlib.sha1).hexdigest().upper()
    return f"/vexa-tmdb/{title_id}_{digest}/{title_id}.xml"


def expected_fields(doc, language):
    """The look-up's rules over ElementTree: the last default wins, "lang"
    selects the localized text, the icon needs type 128x128 and no lang and
    is dropped when longer than its field; texts are cut to their fields."""
    root = ET.fromstring(doc)
    f = {"rev": "0", "id": "", "name": "", "sname": "", "icon": "", "lname": "", "lsname": ""}
    if root.tag != "title-info":
        return f, False
    if "rev" in root.attrib and root.attrib["rev"].isdigit() and len(root.attrib["rev"]) <= 10 and int(root.attrib["rev"]) < 2**32:
        f["rev"] = root.attrib["rev"]
    seen_id = seen_name = False
    for child in root:
        text = "".join(t for t in [child.text] if t) if len(child) == 0 else (child.text or "")
        # Only the element's own text counts (children's text is not gathered).
        own = (child.text or "") + "".join((c.tail or "") for c in child)
        text = own
        if child.tag == "id":
            number = 0
            for value in child.attrib.values():
                number = int(value) if value.isdigit() and len(value) <= 10 and int(value) < 2**32 else 0
            if text:
                f["id"] = (text + "_%02d" % number)[:12]
                seen_id = True
        elif child.tag in ("name", "sname"):
            lang = child.attrib.get("lang")
            if not text:
                continue
            key = child.tag
            width = 128 if key == "name" else 52
            if lang is not None:
                if lang.isdigit() and len(lang) <= 10 and int(lang) == language:
                    f["l" + key] = text.encode()[:width].decode("utf-8", "ignore")
            else:
                f[key] = text.encode()[:width].decode("utf-8", "ignore")
                if key == "name":
                    seen_name = True
        elif child.tag == "icon":
            if text and "lang" not in child.attrib and child.attrib.get("type") == "128x128":
                f["icon"] = text if len(text.encode()) < 1025 else ""
    return f, seen_id and seen_name


def random_document(rng, title):
    parts = [f'<title-info rev="{rng.randrange(0, 100000)}">']
    words = ["Alpha", "Beta", "Gamma", "日本語", "Ünïcode", "x & y", "long" * 40]
    for _ in range(rng.randrange(0, 9)):
        kind = rng.choice(["id", "name", "name", "sname", "icon", "other"])
        text = rng.choice(words) if rng.random() < 0.9 else ""
        text = text.replace("&", "&amp;")
        attrs = ""
        if kind == "id":
            attrs = f' n="{rng.randrange(0, 120)}"'
            text = title[:9]
        if kind in ("name", "sname", "icon") and rng.random() < 0.4:
            attrs += f' lang="{rng.choice([0, 1, 2, "x"])}"'
        if kind == "icon":
            attrs += f' type="{rng.choice(["128x128", "64x64"])}"'
            text = "http://icons.example/" + rng.choice(["a.png", "b" * 1100])
        parts.append(f"<{kind}{attrs}>{text}</{kind}>")
    parts.append("</title-info>")
    return '<?xml version="1.0" encoding="UTF-8"?>' + "".join(parts)


def run(tool, env, *args):
    out = subprocess.run([tool, *args], env=env, capture_output=True, text=True, timeout=60)
    fields = {}
    for line in out.stdout.splitlines():
        name, _, value = line.partition(" ")
        fields[name] = value
    return fields


def main():
    if len(sys.argv) != 2 or not os.access(sys.argv[1], os.X_OK):
        print("usage: hx_title_oracle.py HXTOOL")
        return 77
    tool = sys.argv[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    rng = random.Random(1154)
    key = bytes(rng.randrange(256) for _ in range(64))
    failures = []
    count = 0

    def check(name, got, want):
        nonlocal count
        count += 1
        if got != want:
            failures.append(f"{name}: got {got!r} want {want!r}")

    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "hx"))
        os.makedirs(os.path.join(root, "ur0", "data", "msgdialog"))
        with open(os.path.join(root, "hx", "directory"), "w") as f:
            f.write(f"domain\tmail.example\nenv\tnp\nself\tAlice\nuser\tAlice\t1\nconnect\t{HOST}:80\t127.0.0.1:{port}\n")
        with open(os.path.join(root, "ur0", "data", "msgdialog", "title_server.conf"), "w") as f:
            f.write(f"host_label tmdb.\nhost_suffix .title.example/vexa-tmdb/\npath_key {key.hex()}\n")
        env = dict(os.environ, QEL_ROOT=root)

        for title in ("ABCD00001_00", "ABCD000010000", "ABCD00001_000X", "A", "NPWR00042_07"):
            got = run(tool, env, "title-url", title).get("url")
            check(f"url {title}", got, f"http://{HOST}{download_path(title, key)}")

        full = b'<?xml version="1.0"?><title-info rev="7"><id n="3">ABCD00001</id><name>Game</name><sname>G</sname><icon type="128x128">http://i.example/a.png</icon></title-info>'
        named = lambda n: b'<title-info><id n="0">ABCD00001</id>' + n + b"</title-info>"
        answers = [
            ("complete", (200, full, "length"), [], {"status": "0x00000000", "id": "ABCD00001_03", "name": "Game", "icon": "http://i.example/a.png"}),
            ("lang name only", (200, named(b'<name lang="1">L</name>'), "length"), [], {"status": NO_TITLE_INFO}),
            ("icon with lang", (200, named(b'<name>N</name><icon type="128x128" lang="0">http://x/</icon>'), "length"), [], {"status": "0x00000000", "icon": ""}),
            ("icon other type", (200, named(b'<name>N</name><icon type="64x64">http://x/</icon>'), "length"), [], {"status": "0x00000000", "icon": ""}),
            ("1000 announced, 600 sent", (200, full + b" " * (600 - len(full)), "lie:1000"), [], {"status": NO_TITLE_INFO}),
            ("unknown length bytewise", (200, full, "bytewise"), [], {"status": "0x00000000", "name": "Game"}),
            ("500", (500, full, "length"), [], {"status": NO_TITLE_INFO}),
            ("too slow", (200, full, "slow"), ["--http-timeout", "300"], {"status": NO_TITLE_INFO}),
            ("endless", (200, b"<title-info>", "endless"), [], {"status": NO_TITLE_INFO}),
            ("entity bomb", (200, b'<?xml version="1.0"?><!DOCTYPE t [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]><title-info><id>X</id><name>&c;</name></title-info>', "length"), [], {"status": NO_TITLE_INFO, "name": ""}),
            ("external entity", (200, b'<?xml version="1.0"?><!DOCTYPE t [<!ENTITY x SYSTEM "file:///etc/hostname">]><title-info><id>X</id><name>&x;</name></title-info>', "length"), [], {"status": NO_TITLE_INFO, "name": ""}),
            ("empty", (200, b"", "length"), [], {"status": NO_TITLE_INFO}),
        ]
        for name, script, options, want in answers:
            Handler.scripts = {download_path("ABCD00001_00", key): script}
            start = time.time()
            got = run(tool, env, *options, "title", "ABCD00001_00")
            for field, value in want.items():
                check(f"{name} {field}", got.get(field), value)
            if name == "endless":
                check("endless ends early", time.time() - start < 5, True)

        Handler.seen.clear()
        for bad in ("../x", "A/B", "A B", "x" * 33):
            check(f"refused {bad!r}", run(tool, env, "title", bad).get("status"), REFUSED_ID)
        check("refused ids send nothing", len(Handler.seen), 0)

        for i in range(150):
            title = "GEN%05d_%02d" % (i, i % 100)
            doc = random_document(rng, title)
            Handler.scripts = {download_path(title, key): (200, doc.encode(), rng.choice(["length", "bytewise" if i % 10 == 0 else "length", "close"]))}
            language = rng.choice([0, 1, 2])
            want, complete = expected_fields(doc, language)
            got = run(tool, env, "title", title, "--lang", str(language))
            check(f"doc {i} status", got.get("status"), "0x00000000" if complete else NO_TITLE_INFO)
            for field, value in want.items():
                check(f"doc {i} {field}", got.get(field), value)
        check("hosts kept", {h for _, h in Handler.seen}, {HOST})

    server.shutdown()
    for f in failures[:30]:
        print("FAIL", f)
    print(f"{count - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
