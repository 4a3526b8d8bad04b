#!/usr/bin/env python3
"""Compares the clock's calendar arithmetic and date texts with Python.

Ticks are microseconds since 0001-01-01 00:00 UTC; Python's datetime uses the
same proleptic Gregorian calendar over years 1 to 9999, email.utils writes the
RFC 5322 form and isoformat the RFC 3339 one."""
import datetime
import email.utils
import random
import subprocess
import sys

EPOCH = datetime.datetime(1, 1, 1)
END = (datetime.datetime(9999, 12, 31, 23, 59, 59, 999999) - EPOCH)

def tick_of(dt):
    delta = dt - EPOCH
    return (delta.days * 86400 + delta.seconds) * 1000000 + delta.microseconds

def expected(tick, offset):
    utc = EPOCH + datetime.timedelta(microseconds=tick)
    zone = datetime.timezone(datetime.timedelta(minutes=offset))
    try:
        local = utc.replace(tzinfo=datetime.timezone.utc).astimezone(zone)
        shown = local.replace(microsecond=0)
        text = shown.isoformat()
        if offset == 0:
            text = text.replace("+00:00", "Z")
        mail = email.utils.format_datetime(shown)
    except OverflowError:
        text, mail = "-", "-"
    return text, mail, utc.strftime("%Y-%m-%d %H:%M:%S.%f").rjust(26, "0")

def main():
    driver = sys.argv[1]
    rng = random.Random(1)
    fixed = [datetime.datetime(1, 1, 1), datetime.datetime(1970, 1, 1),
             datetime.datetime(2000, 2, 29, 12), datetime.datetime(1900, 3, 1),
             datetime.datetime(2024, 2, 29, 23, 59, 58, 999000),
             datetime.datetime(9999, 12, 31, 23, 59, 59, 999999)]
    cases = [(tick_of(d), o) for d in fixed for o in (0, 540, -300, -1439, 1439)]
    limit = tick_of(datetime.datetime(9999, 12, 31, 23, 59, 59, 999999))
    for _ in range(4000):
        cases.append((rng.randint(0, limit), rng.choice([0, 60, -60, 330, 345, -210, 540, -720, 840])))
    feed = "".join(f"{t} {o}\n" for t, o in cases)
    out = subprocess.run([driver], input=feed, capture_output=True, text=True, check=True)
    lines = out.stdout.splitlines()
    if len(lines) != len(cases):
        print(f"{len(cases)} cases but {len(lines)} lines from the driver")
        return 1
    failures = 0
    for (tick, offset), line in zip(cases, lines):
        text, mail, parsed, fields = line.split("|")
        want_text, want_mail, want_fields = expected(tick, offset)
        problems = []
        if text != want_text:
            problems.append(f"text {text!r} != {want_text!r}")
        if mail != want_mail:
            problems.append(f"mail {mail!r} != {want_mail!r}")
        if mail != "-" and parsed != "1":
            problems.append("mail date does not parse back")
        if fields != want_fields:
            problems.append(f"fields {fields!r} != {want_fields!r}")
        if problems:
            failures += 1
            if failures <= 10:
                print(f"tick {tick} offset {offset}: " + "; ".join(problems))
    print(f"{len(cases)} cases, {failures} differences")
    return 1 if failures else 0

if __name__ == "__main__":
    sys.exit(main())
