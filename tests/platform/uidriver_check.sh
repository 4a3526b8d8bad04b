#!/bin/sh
# Runs uidriver on a script and compares its answers and exit code with the
# expected ones: uidriver_check.sh UIDRIVER SCRIPT EXPECTED EXIT
out=$("$1" --script "$2")
code=$?
if [ "$code" != "$4" ]; then
    echo "exit code $code, want $4"
    exit 1
fi
printf '%s\n' "$out" | diff -u "$3" - || exit 1
