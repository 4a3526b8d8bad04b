#!/usr/bin/env python3
"""hxtool's identity and job commands as scripts read them: whoami, lookup
(the identity record's bytes), valid, split, avatar (against a loopback
Python http.server, with the picture's SHA-256 computed here) and a cancel
that ends a stalled download (its 50 ms bound is the jobs test's)."""
import hashlib
import http.server
import os
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib


def png_and_rgba(w, h):
    rows = [bytes((x * 9 % 256, y * 7 % 256, (x ^ y) % 256, 255 - x % 256)) for y in range(h) for x in range(w)]
    rgba = b"".join(rows)
    raw = b"".join(b"\x00" + rgba[y * w * 4:(y + 1) * w * 4] for y in range(h))
    chunk = lambda k, d: struct.pack(">I", len(d)) + k + d + struct.pack(">I", zlib.crc32(k + d) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    return png, rgba


PNG, RGBA = png_and_rgba(24, 16)


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/stall.png":
            time.sleep(3)
        self.send_response(200)
        self.send_header("Content-Length", str(len(PNG)))
        self.end_headers()
        try:
            self.wfile.write(PNG)
        except (BrokenPipeError, ConnectionResetError):
            pass


def main():
    if len(sys.argv) != 2 or not os.access(sys.argv[1], os.X_OK):
        print("usage: hxtool_commands.py HXTOOL")
        return 77
    tool = sys.argv[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    picture = f"image 24x16 sha256 {hashlib.sha256(RGBA).hexdigest()}"
    bob = "426f62" + "00" * 21 + "0201000000000000" + "00" * 4
    cases = [
        (["whoami"], ["address Alice@mail.example"], 0),
        (["lookup", "Bob"], [f"hxid {bob}", "address Bob@mail.example"], 0),
        (["lookup", "Nobody"], ["error 0x80102CC0"], 1),
        (["valid", "Bob_9"], ["valid"], 0),
        (["valid", "9Bob"], ["invalid"], 0),
        (["split", "bob@mail.example"], ["name bob"], 0),
        (["split", "bob"], ["error 0x80102CC0"], 1),
        (["avatar", "Bob"], ["colour 0x11223344", "address Bob@mail.example", picture, picture.replace("image", "second")], 0),
        (["avatar", "Carol"], ["colour 0x999999FF", "address Carol@mail.example", picture, "second none"], 0),
        (["avatar", "Nobody"], ["colour 0x00000000", "address ", "image none", "second none"], 0),
        (["image", f"{base}/a.png"], [picture], 0),
        (["image", f"{base}/a.png", "--scale", "1", "--height", "8"], None, 0),
    ]
    failures = []
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "hx"))
        with open(os.path.join(root, "hx", "directory"), "w") as f:
            f.write("domain\tmail.example\nenv\tnp\nself\tAlice\nuser\tAlice\t1\n"
                    f"user\tBob\t258\tcolour=0x11223344\tavatar={base}/a.png\tpicture={base}/a.png\n"
                    f"user\tCarol\t3\tavatar={base}/a.png\n"
                    f"user\tSlow\t4\tavatar={base}/stall.png\n")
        env = dict(os.environ, QEL_ROOT=root)
        for args, want, code in cases:
            out = subprocess.run([tool, *args], env=env, capture_output=True, text=True, timeout=60)
            lines = out.stdout.splitlines()
            if want is None:
                want = [lines[0]] if lines and lines[0].startswith("image 12x8 sha256 ") else ["image 12x8 sha256 ..."]
            if lines != want or out.returncode != code:
                failures.append(f"{args}: got {lines} ({out.returncode}) want {want} ({code})")
        out = subprocess.run([tool, "avatar", "Slow", "--cancel-after", "300"], env=env, capture_output=True, text=True, timeout=60)
        lines = dict(line.split(" ", 1) for line in out.stdout.splitlines())
        if lines.get("image") != "none" or int(lines.get("cancel-ms", "99999")) >= 1000:
            failures.append(f"cancel: {out.stdout!r}")
    server.shutdown()
    for f in failures:
        print("FAIL", f)
    print(f"{len(cases) + 1 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
