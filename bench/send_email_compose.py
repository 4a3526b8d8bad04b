#!/usr/bin/env python3
"""Composes the send benchmark's message with Python's email (EmailMessage,
policy.default) into a file five times and prints the mean seconds of one.

usage: send_email_compose.py ROOT   (ROOT/app0/icon.png must exist)
"""
import os
import sys
import time
from email.message import EmailMessage
from email.headerregistry import Address

root = sys.argv[1]
data = bytes((k * 2654435761 >> 24) & 0xFF for k in range(1 << 20))
icon = open(os.path.join(root, "app0", "icon.png"), "rb").read()
family = ["佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "山本", "中村"]
given = ["太郎", "花子"]
to = [Address(f"{family[k % 8]} {given[k // 8]}", f"friend{k + 10}", "example.com")
      for k in range(16)]
members = ",".join(sorted(["alice"] + [f"friend{k + 10}" for k in range(16)]))
headers = [("X-GrpMsg-MessageKind", "4"), ("X-GrpMsg-TitleID", "QELG00001"),
           ("X-GrpMsg-HXCommunicationID", "QELC00001_00"),
           ("X-GrpMsg-ContentID", "QELG00001-CONTENT"), ("X-GrpMsg-TitleName", "冒険の島"),
           ("X-GrpMsg-ExpiredDate", "Tue, 01 Dec 2026 10:00:00 +0000"),
           ("X-GrpMsg-IndexIcon", "3"), ("X-GrpMsg-Platform", "vexa"),
           ("X-GrpMsg-SystemVersion", "1.670011"),
           ("X-GrpMsg-SenderOpenQVID", "51454c006d7367646c67000000000001"),
           ("X-GrpMsg-MemberList", members), ("X-GrpMsg-Envelope", "user")]


def compose(path):
    m = EmailMessage()
    m["Date"] = "Sat, 26 Dec 2026 21:26:20 +0000"
    m["Message-ID"] = "<E3238F169F8FB9.6C137948@example.com>"
    m["From"] = Address("alice", "alice", "example.com")
    m["To"] = to
    m["Subject"] = "一緒に遊ぼう！ゲームへの招待状"
    for name, value in headers:
        m[name] = value
    m.set_content("こんにちは！新しいステージを一緒に遊びませんか。今夜九時から始めます。",
                  cte="base64")
    m.add_attachment(data, maintype="application", subtype="octet-stream",
                     filename="Attachment.dat")
    m.add_attachment(icon, maintype="image", subtype="png", filename="icon.png")
    with open(path, "wb") as f:
        f.write(m.as_bytes())


out = os.path.join(root, "ux0", "bench", "python.eml")
runs = 5
start = time.perf_counter()
for _ in range(runs):
    compose(out)
print((time.perf_counter() - start) / runs)
