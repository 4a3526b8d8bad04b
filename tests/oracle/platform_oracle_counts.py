#!/usr/bin/env python3
"""Checks that the platform comparisons with Python fail when their driver's
output does not have one line per case: a driver that prints nothing, one that
loses its last line, and one that adds a line must each make them fail.

Arguments: pairs of <comparison script> <its driver>."""
import os
import subprocess
import sys
import tempfile

# Shell wrappers around the real driver ($1), each breaking the line count.
BROKEN = {
    "prints nothing": "cat >/dev/null\n",
    "loses its last line": "\"$1\" | sed '$d'\n",
    "adds a line": "\"$1\"; echo extra\n",
}

def main():
    args = sys.argv[1:]
    if len(args) % 2 != 0 or not args:
        print("usage: platform_oracle_counts.py (script driver)...")
        return 2
    problems = 0
    with tempfile.TemporaryDirectory() as work:
        for script, driver in zip(args[0::2], args[1::2]):
            for what, body in BROKEN.items():
                wrapper = os.path.join(work, "driver.sh")
                with open(wrapper, "w") as f:
                    f.write(f"#!/bin/sh\nset -- {driver!r}\n{body}")
                os.chmod(wrapper, 0o700)
                run = subprocess.run([sys.executable, script, wrapper],
                                     capture_output=True, text=True)
                if run.returncode == 0:
                    problems += 1
                    print(f"{os.path.basename(script)} passes with a driver that {what}: "
                          f"{run.stdout.strip()}")
    print(f"{problems} comparisons accepted a wrong line count")
    return 1 if problems else 0

if __name__ == "__main__":
    sys.exit(main())
