#!/usr/bin/env python3
"""Compares mailapitool's list, info and count (opcodes 19, 23 and 21 against
a mailresidentd) with the same questions asked in hand-written SQL through
Python's sqlite3 on two 2,000-message stores that mailstore writes, field by
field: the 25 fields of every row as the mail API fills MailMessageInfo.

usage: mailapi_list_oracle.py MAILRESIDENTD MAILSTORE MAILAPITOOL
Exit 0 when every answer matches, 1 otherwise, 77 when sqlite3 is missing.
"""
import datetime
import os
import subprocess
import sys
import tempfile

try:
    import sqlite3
except ImportError:
    print("python3 sqlite3 module missing", file=sys.stderr)
    sys.exit(77)

DAEMON, MAILSTORE, TOOL = sys.argv[1:4]
NOW = 63931680000000000  # 2026-12-01T00:00:00Z as a tick
EPOCH = datetime.datetime(1, 1, 1, tzinfo=datetime.timezone.utc)
failures = []


def check(name, got, want):
    if got != want:
        failures.append(name)
        print(f"MISMATCH {name}:\n  mailapi: {got!r:.1500}\n  sqlite:  {want!r:.1500}",
              file=sys.stderr)


def date_text(tick):
    return (EPOCH + datetime.timedelta(microseconds=int(tick))).strftime("%Y-%m-%dT%H:%M:%SZ")


def hexs(text):
    return text.encode().hex() if isinstance(text, str) else text.hex()


def number(value):
    return 0 if value in (None, "") else int(value)


def whole(value, size):
    """An id cell goes into its field whole or not at all."""
    value = "" if value is None else str(value)
    return value if len(value.encode()) < size else ""


def cut(data, room):
    """UTF-8 bytes cut at a character boundary within room."""
    if len(data) <= room:
        return data
    n = room
    while n > 0 and (data[n] & 0xC0) == 0x80:
        n -= 1
    return data[:n]


def mode_text(value, room=None):
    if value is None or value == "":
        return "\\N"
    data = value.encode()
    if room is not None:
        data = cut(data, room)
    return data.hex() if data else "\\N"


COLUMNS = ("M.UID, M.DateTime, M.From_, M.Subject, M.Flags, M.Preview, M.Size, "
           "M.X_GrpMsg_MessageKind, M.X_GrpMsg_ConvertType, M.OperationId, M.X_GrpMsg_TitleID, "
           "M.X_GrpMsg_HXCommunicationID, M.X_GrpMsg_TitleName, M.X_GrpMsg_ContentID, "
           "M.X_GrpMsg_ExpiredDate, G.GroupId, M.X_GrpMsg_IndexIcon, M.isAvatarUrl, "
           "M.ExistMyselfTo, M.MessageTypeId, M.MemberList, M.RecvDate")


def fields(row):
    (uid, date, sender, subject, flags, preview, size, kind, convert, operation, title_id,
     comm_id, title_name, content_id, expiry, group_id, icon, avatar, myself, type_id, members,
     recv) = row
    items = [] if not members else members.split(",")
    shown = [m if 1 <= len(m.encode()) <= 16 else "" for m in items[:17]]
    operation = number(operation) & 0xFFFFFFFFFFFFFFFF
    origin = operation >> 32
    expiry_tick = number(expiry) if expiry not in (None, "") else 0
    if preview is not None:
        preview = preview.replace("\r\n", "\n").replace("\r", "")
    return [hexs(whole(uid, 17)), hexs(date_text(number(date))), hexs(whole(sender, 17)),
            mode_text(subject), str(len(shown)), hexs(",".join(shown)),
            str(number(flags) & 0xFE), str(number(size)), hexs(whole(group_id, 27)),
            str(number(type_id) & 0xFFFFFFFF), str(number(kind) & 0xFFFFFFFF),
            hexs(whole(title_id, 11)), hexs(whole(comm_id, 14)), mode_text(title_name, 384),
            hexs(whole(content_id, 49)), hexs(date_text(expiry_tick) if expiry_tick else ""),
            hexs({0: "user", 1: "server"}.get(origin, "")), str(number(date)),
            str(1 if number(avatar) else 0), str(1 if number(myself) else 0),
            str(number(icon) & 0xFFFFFFFF), str(number(convert) & 0xFFFFFFFF),
            str(operation & 0xFFFFFFFF), str(number(recv)), mode_text(preview, 1536)]


SORT = {0: "M.DateTime", 1: "M.From_", 2: "M.Subject", 3: "((M.Flags & 2) = 2)",
        4: "CAST(M.UID AS INTEGER)", 5: "M.RecvDate", 6: "M.SendDate"}


def condition_sql(field, op, value, for_count):
    column = {0: "Subject", 4: "DateTime", 5: None, 6: "CAST(UID AS INTEGER)" if not for_count
              else "UID", 7: "MessageTypeId", 8: "X_GrpMsg_MessageKind", 9: "X_GrpMsg_TitleID",
              10: "X_GrpMsg_HXCommunicationID", 11: "X_GrpMsg_TitleName",
              12: "X_GrpMsg_ExpiredDate", 14: None, 16: "ExistMyselfTo"}[field]
    if field in (4, 12) and value != "":
        value = str(parse_text(value))
        if field == 12:
            column = "CAST(X_GrpMsg_ExpiredDate AS INTEGER)"
    if field in (5, 14):
        bit = 2 if field == 5 else 128
        equal = (op == 2) == (value == "1")
        return f"(M.Flags & {bit}) {'=' if equal else '<>'} {bit}", []
    column = "M." + column if not column.startswith("CAST") else column.replace("(", "(M.", 1)
    if value == "":
        return f"{column} {'=' if op == 2 else '<>'} ''", []
    sql_op, bound = {0: ("LIKE", f"%{value}%"), 1: ("NOT LIKE", f"%{value}%"), 2: ("=", value),
                     3: ("<>", value), 4: ("LIKE", f"{value}%"), 5: ("LIKE", f"%{value}"),
                     6: (">", value), 7: (">=", value), 8: ("<", value), 9: ("<=", value)}[op]
    return f"{column} {sql_op} ?", [bound]


def parse_text(text):
    when = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ").replace(
        tzinfo=datetime.timezone.utc)
    delta = when - EPOCH
    return (delta.days * 86400 + delta.seconds) * 1000000 + delta.microseconds


def where_sql(where, for_count=False):
    groups = []
    for join, field, op, value in where:
        if join == 0 or not groups:
            groups.append([])
        groups[-1].append(condition_sql(field, op, value, for_count))
    sql = "(M.Flags & 8) = 0 AND M.MessageTypeId >= 0"
    binds = []
    for group in groups:
        sql += " AND (" + " OR ".join(s for s, _ in group) + ")"
        for _, b in group:
            binds += b
    return sql, binds


def expected_list(db, where, sort, limit, offset):
    sql, binds = where_sql(where)
    order = ", ".join(f"{SORT[f]} {'DESC' if d else 'ASC'}" for f, d in sort)
    if order:
        # Equal keys follow the last order entry's direction.
        order = " ORDER BY " + order + (", M.ROWID DESC" if sort[-1][1] else ", M.ROWID ASC")
    tail = f" LIMIT {limit} OFFSET {offset}" if limit else (f" LIMIT -1 OFFSET {offset}"
                                                            if offset else "")
    rows = db.execute(f"SELECT {COLUMNS} FROM Mail M JOIN WubGroup G ON G.MemberList = "
                      f"M.MemberList WHERE {sql}{order}{tail}", binds).fetchall()
    return [[str(offset + k + 1)] + fields(r) for k, r in enumerate(rows)]


def expected_count(db, where):
    sql, binds = where_sql(where, for_count=True)
    return db.execute(f"SELECT count(*) FROM Mail M WHERE {sql}", binds).fetchone()[0]


def run_tool(root, *args):
    out = subprocess.run([TOOL, "--root", root, "--account", "mail0", "mode", "1", *args],
                         capture_output=True, timeout=300)
    lines = [line.split("\t") for line in out.stdout.decode().splitlines()]
    return out.returncode, lines


def where_args(where):
    args = []
    for join, field, op, value in where:
        args += ["--where", f"{join}:{field}:{op}:{value}"]
    return args


def main():
    now_text = date_text(NOW)
    queries = [
        # The mailer's list: the proxy's and the job's conditions.
        ("mailer", [(0, 10, 2, "QELX00001_00"), (0, 7, 2, "3"), (0, 16, 2, "1"), (0, 14, 2, "0"),
                    (0, 12, 2, ""), (1, 12, 6, now_text)], [(0, 1)], 200, 0),
        ("data unseen", [(0, 7, 2, "4"), (0, 5, 2, "0")], [(6, 1)], 0, 0),
        ("page", [], [(5, 0)], 50, 100),
        ("two keys", [], [(2, 0), (4, 1)], 60, 0),
        ("like", [(0, 0, 0, "rematch")], [(4, 0)], 0, 0),
        ("prefix or prefix", [(0, 0, 4, "Race"), (1, 0, 4, "Photo")], [(4, 0)], 30, 0),
        ("since", [(0, 4, 7, date_text(NOW - 86400 * 1000000))], [(0, 0)], 0, 0),
        ("uid above", [(0, 6, 6, "1000")], [(4, 0)], 20, 0),
        ("expired", [(0, 12, 8, now_text), (0, 12, 3, "")], [(0, 1)], 40, 0),
    ]
    for seed in (21, 22):
        with tempfile.TemporaryDirectory(prefix="qellist.") as root:
            subprocess.run([MAILSTORE, "create", f"{root}/mail0", "--messages", "2000", "--seed",
                            str(seed), "--now", str(NOW), "--account", "user00"], check=True)
            db = sqlite3.connect(os.path.join(root, "mail0", "messages.db"))
            daemon = subprocess.Popen([DAEMON, "--root", root], stdout=subprocess.PIPE, text=True)
            try:
                if not daemon.stdout.readline().startswith("mailresidentd ready"):
                    raise SystemExit("mailresidentd did not start")
                for name, where, sort, limit, offset in queries:
                    args = ["list", "--hex"] + where_args(where)
                    for field, direction in sort:
                        args += ["--sort", f"{field}:{direction}"]
                    if limit:
                        args += ["--limit", str(limit)]
                    if offset:
                        args += ["--offset", str(offset)]
                    rc, lines = run_tool(root, *args)
                    rows = [line[1:] for line in lines if line[0] == "row"]
                    want = expected_list(db, where, sort, limit, offset)
                    check(f"{seed} {name} exit", rc, 0)
                    check(f"{seed} {name} rows", len(rows), len(want))
                    for k, (got, expected) in enumerate(zip(rows, want)):
                        if got != expected:
                            check(f"{seed} {name} row {k}", got, expected)
                            break
                    check(f"{seed} {name} not empty", len(want) > 0, True)
                    rc, lines = run_tool(root, "count", *where_args(where))
                    counts = [line[1] for line in lines if line[0] == "count"]
                    check(f"{seed} {name} count", counts, [str(expected_count(db, where))])
                uids = [u for (u,) in db.execute(
                    "SELECT M.UID FROM Mail M JOIN WubGroup G ON G.MemberList = M.MemberList "
                    "WHERE (M.Flags & 8) = 0 AND M.MessageTypeId >= 0 ORDER BY M.ROWID")]
                for uid in uids[::250] + [u for u in uids if "ID" in u][:3]:
                    rc, lines = run_tool(root, "info", uid, "--hex")
                    row = db.execute(f"SELECT {COLUMNS} FROM Mail M JOIN WubGroup G ON "
                                     "G.MemberList = M.MemberList WHERE M.UID = ?",
                                     [uid]).fetchone()
                    check(f"{seed} info {uid}", [line[1:] for line in lines if line[0] == "row"],
                          [["0"] + fields(row)])
                rc, _ = run_tool(root, "info", "999999")
                check(f"{seed} info of no message exits 1", rc, 1)
            finally:
                daemon.terminate()
                daemon.wait()
    if failures:
        print(f"{len(failures)} mismatches", file=sys.stderr)
        return 1
    print(f"{len(queries)} lists and counts and the infos of two 2,000-message stores equal SQL")
    return 0


if __name__ == "__main__":
    sys.exit(main())
