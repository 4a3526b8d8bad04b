#!/usr/bin/env python3
"""Compares the cache store's answers with the same questions asked by
hand-written SQL through Python's sqlite3, on a store made by mailstore.

usage: store_oracle.py MAILSTORE DRIVER
Exit 0 when every answer matches (parsed CSV cells, not bytes), 1 otherwise,
77 when Python's sqlite3 is missing.
"""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile

try:
    import sqlite3
except ImportError:
    print("python3 sqlite3 module missing", file=sys.stderr)
    sys.exit(77)

NOW = 63931680000000000  # 2026-12-01T00:00:00Z as a tick
COMM_ID = "QELX00001_00"
failures = []


def check(name, got, want):
    if got != want:
        failures.append(name)
        print(f"MISMATCH {name}:\n  store:  {got!r:.2000}\n  sqlite: {want!r:.2000}", file=sys.stderr)


def cells(value):
    return "" if value is None else str(value)


def parse_answer(text):
    """The CSV answer: 'COUNT n', the column names, then the rows."""
    head, names, rest = (text.split("\r\n", 2) + ["", ""])[:3]
    assert head.startswith("COUNT "), text[:40]
    rows = list(csv.reader(io.StringIO(rest, newline=""), lineterminator="\r\n")) if rest else []
    assert int(head[6:]) == len(rows), (head, len(rows))
    return names.split(","), rows


LISTED = ("(Flags & 8) = 0 AND MessageTypeId >= 0 AND X_GrpMsg_HXCommunicationID = :comm "
          "AND MessageTypeId = 3 AND ExistMyselfTo = 1 AND (Flags & 128) = 0 "
          "AND (X_GrpMsg_ExpiredDate = '' OR CAST(X_GrpMsg_ExpiredDate AS INTEGER) > :now)")


def flag_string(flags):
    return "".join("1" if flags & bit else "0" for bit in (1, 4, 16, 32, 64, 128))


def check_sources(mailstore, root):
    """Every source of a small store, parsed by Python's email package: no
    defects, and the header and parts that the rows describe."""
    import email
    import email.policy
    stores = []
    for name, seed in (("a", "5"), ("b", "5"), ("c", "6")):
        mail = os.path.join(root, "sources_" + name)
        subprocess.run([mailstore, "create", mail, "--messages", "120", "--seed", seed, "--now", str(NOW)],
                       check=True)
        stores.append(mail)
    mail = stores[0]
    subprocess.run([mailstore, "add", mail, "--uid", "9001", "--kind", "data", "--icon",
                    "--subject", "Caf\u00e9 \u2615 night,\r\nbring \"snacks\"", "--title-name", "R\u00e9sum\u00e9",
                    "--preview", "Line one,\r\nline \u00fcber"], check=True)

    def files_of(store):
        found = {}
        for folder, _, names in os.walk(store):
            for n in names:
                if n.endswith(".eml"):
                    with open(os.path.join(folder, n), "rb") as f:
                        found[os.path.relpath(os.path.join(folder, n), store)] = f.read()
        return found

    same_a, same_b, other = (files_of(s) for s in stores)
    check("the added message has its file", same_a.pop(os.path.join("%07x" % 9000, "9001.eml"), None) is not None,
          True)
    check("the same seed gives the same files", same_a == same_b, True)
    check("another seed gives other files", any(other.get(k) != v for k, v in same_b.items()), True)

    db = sqlite3.connect(os.path.join(mail, "messages.db"))
    rows = db.execute("SELECT UID, X_GrpMsg_MessageKind, X_GrpMsg_IndexIcon, Subject, Preview, "
                      "X_GrpMsg_HXCommunicationID, X_GrpMsg_TitleID, X_GrpMsg_TitleName, "
                      "X_GrpMsg_ContentID, From_, DateTime FROM Mail").fetchall()
    emls = dict(db.execute("SELECT UID, Message FROM Eml").fetchall())
    db.close()
    parsed = 0
    for (uid, kind, icon, subject, preview, comm, title_id, title_name, content_id, sender, date_tick) in rows:
        if uid in emls:
            source = emls[uid].encode("utf-8")
        else:
            bucket = "FAKE000" if uid[:4] in ("F ID", " FID") else "%07x" % (int(uid) // 100 * 100)
            with open(os.path.join(mail, bucket, uid + ".eml"), "rb") as f:
                source = f.read()
        message = email.message_from_bytes(source, policy=email.policy.default)
        parsed += 1
        where = f"source of {uid!r}"
        defects = [(part.get_content_type(), d) for part in message.walk() for d in part.defects]
        defects += [(k, d) for k, v in message.items() for d in getattr(v, "defects", ())]
        check(f"{where} parses without defects", defects, [])
        check(f"{where} is multipart/mixed", message.get_content_type(), "multipart/mixed")
        header = {
            "X-GrpMsg-MessageKind": str(kind), "X-GrpMsg-HXCommunicationID": comm,
            "X-GrpMsg-TitleID": title_id, "X-GrpMsg-TitleName": title_name,
            "X-GrpMsg-ContentID": content_id,
            "Subject": subject.replace("\r", " ").replace("\n", " "),
        }
        for name, want in header.items():
            check(f"{where} {name}", str(message[name]), want)
        check(f"{where} From", message["From"].addresses[0].username, sender)
        check(f"{where} Date", int(message["Date"].datetime.timestamp()) + 62135596800, date_tick // 1000000)
        parts = list(message.iter_parts())
        text = parts[0].get_content()
        check(f"{where} text part", text.replace("\r\n", "\n"), (preview or "(no text)").replace("\r", ""))
        if icon:
            check(f"{where} part {icon - 1} is the icon", parts[icon - 1].get_content_type(), "image/png")
            check(f"{where} icon is a PNG", parts[icon - 1].get_content()[:8], b"\x89PNG\r\n\x1a\n")
        else:
            check(f"{where} has no X-GrpMsg-IndexIcon", message["X-GrpMsg-IndexIcon"], None)
        if kind == 7:
            data = [p for p in parts if p.get_content_type() == "application/octet-stream"]
            check(f"{where} carries a data part", len(data), 1)
            check(f"{where} data part is an attachment", data[0].get_content_disposition() if data else None,
                  "attachment")
    check("every message's source parsed", parsed, 121)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    mailstore, driver = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="store_oracle.") as root:
        mail = os.path.join(root, "mail0")
        os.makedirs(os.path.join(root, "ur0", "mail"))
        subprocess.run([mailstore, "create", mail, "--messages", "3000", "--seed", "11", "--now", str(NOW)],
                       check=True)
        db = sqlite3.connect(os.path.join(mail, "messages.db"))
        db.row_factory = None
        q = lambda sql, **p: db.execute(sql, dict(p, now=NOW, comm=COMM_ID)).fetchall()

        # Keys: a listed message in the middle, and near the newest one.
        listed = q("SELECT UID FROM Mail WHERE (Flags & 8) = 0 ORDER BY RecvDate DESC, ROWID ASC")
        key_after, key_before = listed[1000][0], listed[3][0]
        eml_uid = q("SELECT UID FROM Eml ORDER BY UID LIMIT 1")[0][0]
        uids = [u for (u,) in q("SELECT UID FROM Mail WHERE UID NOT IN (SELECT UID FROM Eml) "
                                "AND UID NOT LIKE '%F ID%' AND UID NOT LIKE '% FID%' ORDER BY ROWID")]
        def bucket(uid):
            return "%07x" % (int(uid) // 100 * 100)
        locked = [u for u in uids if os.path.exists(os.path.join(mail, bucket(u), u + ".lock"))]
        files = [u for u in uids if u not in locked]
        file_uid, locked_uid = files[0], locked[0]

        env = dict(os.environ, QEL_ROOT=root)
        out = subprocess.run([driver, str(NOW), key_after, key_before, eml_uid, file_uid, locked_uid],
                             env=env, check=True, capture_output=True, text=True).stdout
        answers = {a["name"]: a for a in map(json.loads, out.splitlines())}
        for name, answer in answers.items():
            expected_status = 0x400 if name.startswith("source") and answer["status"] == 0x400 else 1
            if answer["status"] != expected_status:
                failures.append(name)
                print(f"status of {name}: {answer['status']}", file=sys.stderr)

        count = q(f"SELECT count(*) FROM Mail WHERE {LISTED}")[0][0]
        check("count", parse_answer(answers["count"]["text"])[1], [[str(count)]])
        unseen = q(f"SELECT count(*) FROM Mail WHERE {LISTED} AND (Flags & 2) = 0")[0][0]
        check("count_unseen", parse_answer(answers["count_unseen"]["text"])[1], [[str(unseen)]])

        rows = q(f"""SELECT M.UID, M.DateTime, M.From_, M.Subject, (M.Flags & 2) = 2, (M.Flags & 8) = 8, M.Flags,
                           M.Preview, M.Size, M.X_GrpMsg_MessageKind, M.X_GrpMsg_ConvertType, M.OperationId,
                           M.X_GrpMsg_TitleID, M.X_GrpMsg_HXCommunicationID, M.X_GrpMsg_TitleName,
                           M.X_GrpMsg_ContentID, M.X_GrpMsg_ExpiredDate, G.GroupId, M.X_GrpMsg_IndexIcon,
                           M.isAvatarUrl, M.SendDate, M.ExistMyselfTo, M.MessageTypeId, M.MemberList, M.RecvDate
                    FROM Mail M JOIN WubGroup G ON G.MemberList = M.MemberList
                    WHERE {LISTED.replace('Flags', 'M.Flags')}
                    ORDER BY M.DateTime DESC, M.ROWID ASC LIMIT 50 OFFSET 10""")
        want = [[cells(v) if i != 6 else flag_string(v) for i, v in enumerate(r)] for r in rows]
        check("list", answers["list"]["rows"], want)
        check("list is not empty", len(want) == 50, True)

        folders = q("""SELECT F.FolderName, F.Separator, F.Attribute,
                              (SELECT count(*) FROM Mail M WHERE M.FolderID = F.FolderID AND (M.Flags & 2) = 0),
                              (SELECT count(*) FROM Mail M WHERE M.FolderID = F.FolderID AND (M.Flags & 2) = 2)
                       FROM Folder F ORDER BY F.FolderName, F.ROWID""")
        check("folders", parse_answer(answers["folders"]["text"])[1], [[cells(v) for v in r] for r in folders])

        groups = q("""SELECT G.GroupId, G.LastUpdate, G.MemberList,
                             (SELECT count(*) FROM Mail M WHERE M.MemberList = G.MemberList AND (M.Flags & 2) = 0),
                             (SELECT count(*) FROM Mail M WHERE M.MemberList = G.MemberList
                                AND (M.Flags & 8) = 0 AND M.MessageTypeId >= 0)
                      FROM WubGroup G ORDER BY G.LastUpdate DESC, G.ROWID ASC LIMIT 20""")
        check("groups", parse_answer(answers["groups"]["text"])[1], [[cells(v) for v in r] for r in groups])

        ordered = q("SELECT UID, RecvDate, Subject FROM Mail WHERE (Flags & 8) = 0 "
                    "ORDER BY RecvDate DESC, ROWID ASC")
        position = [r[0] for r in ordered]
        after = position.index(key_after)
        check("window_after", parse_answer(answers["window_after"]["text"])[1],
              [[cells(v) for v in r] for r in ordered[after + 1:after + 21]])
        before = position.index(key_before)
        check("window_before", parse_answer(answers["window_before"]["text"])[1],
              [[cells(v) for v in r] for r in ordered[max(0, before - 7):before]])

        smallest = q("SELECT min(CAST(UID AS INTEGER)) FROM Mail WHERE UID NOT LIKE '%F ID%' "
                     "AND UID NOT LIKE '% FID%'")[0][0]
        check("min_uid", parse_answer(answers["min_uid"]["text"])[1], [[str(smallest)]])

        like = q("SELECT UID, Subject FROM Mail WHERE Subject LIKE 'rematch%' AND (Flags & 2) = 0 "
                 "ORDER BY CAST(UID AS INTEGER), ROWID")
        check("like", parse_answer(answers["like"]["text"])[1], [[cells(v) for v in r] for r in like])
        check("like is not empty", len(like) > 0, True)

        source = q("SELECT Message FROM Eml WHERE UID = :uid", uid=eml_uid)[0][0]
        check("source1 of an Eml row", answers[f"source1_{eml_uid}"]["text"], source)
        check("source1 of a file message", answers[f"source1_{file_uid}"]["status"], 0x400)
        check("source0 of a file message", answers[f"source0_{file_uid}"]["text"],
              f"mail0:/{bucket(file_uid)}/{file_uid}.eml")
        check("source0 of a locked message", answers[f"source0_{locked_uid}"]["status"], 0x400)
        check("source0 of an Eml row", answers[f"source0_{eml_uid}"]["status"], 0x400)
        with open(os.path.join(mail, bucket(file_uid), file_uid + ".eml"), "rb") as f:
            import email
            message = email.message_from_bytes(f.read())
            check("the .eml is MIME", message.get_content_type(), "multipart/mixed")
            check("its header names the kind", message["X-GrpMsg-MessageKind"] in ("4", "7"), True)
        db.close()
        check_sources(mailstore, root)
    if failures:
        print("store oracle: %d mismatches: %s" % (len(failures), ", ".join(failures)), file=sys.stderr)
        return 1
    print("store oracle: every answer matches")
    return 0


if __name__ == "__main__":
    sys.exit(main())
