#!/usr/bin/env bash
# The dialog end to end: accounts under a root, the resident mail service,
# an invitation sent by one account and accepted by another.
#
#   demo.sh setup ROOT [N]   makes the accounts user00 and friend01 to friendN
#                            (default 2) under ROOT: each a store on its own
#                            device (mail0, mail1, ...), the network platform's
#                            directory and the title-server settings; prints
#                            "account NAME DIR" for each
#   demo.sh                  sets a root up, starts mailresidentd, sends an
#                            invitation user00 -> friend01, accepts it as
#                            friend01, prints both runs, stops the service
#
# The programs come from $BUILD_DIR (default build/release).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-build/release}"
case "$build" in /*) ;; *) build="$here/$build" ;; esac
msgdialog="$build/tools/host/msgdialog"
mailstore="$build/tools/mailstore/mailstore"
service="$build/platform/resident/mailresidentd"

setup() {
  local root="$1" count="${2:-2}"
  mkdir -p "$root/hx" "$root/ur0/data/msgdialog"
  cp "$here/resources/title_server.conf" "$root/ur0/data/msgdialog/title_server.conf"
  {
    printf 'domain\texample.org\n'
    printf 'self\tuser00\n'
    printf 'commid\tQELX00001\t0\n'
  } > "$root/hx/directory"
  local i name device
  for ((i = 0; i <= count; i++)); do
    if ((i == 0)); then name=user00; else name=$(printf 'friend%02d' "$i"); fi
    device="mail$i"
    "$mailstore" create "$root/$device" --account "$name" >/dev/null
    printf 'user\t%s\t%d\n' "$name" "$((1000 + i))" >> "$root/hx/directory"
    echo "account $name $root/$device"
  done
}

demo() {
  local root
  root="$(mktemp -d "${TMPDIR:-/tmp}/msgdialog-demo.XXXXXX")"
  setup "$root" 2
  "$service" --root "$root" > "$root/service.log" 2>&1 &
  local pid=$!
  trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT
  local tries=0
  until grep -q "mailresidentd ready" "$root/service.log" 2>/dev/null; do
    tries=$((tries + 1))
    if ((tries > 100)) || ! kill -0 "$pid" 2>/dev/null; then
      echo "demo.sh: mailresidentd did not start" >&2
      cat "$root/service.log" >&2
      exit 1
    fi
    sleep 0.1
  done

  cat > "$root/send.params" <<'PARAMS'
submode 2
to friend01
subject Come and play
body Join me in Star Runner!
title-id QELT10000
comm-id QELX00001_00
title-name Star Runner
expiry 60
PARAMS
  cat > "$root/send.script" <<'SCRIPT'
expect page send command=1
submit
SCRIPT
  echo "== user00 sends an invitation to friend01"
  "$msgdialog" --mode 1 --root "$root" --account user00 --caller-params "$root/send.params" \
    --script "$root/send.script" --timeout 15 || true

  # The service delivers through its spool; wait (10 s at most) until the
  # invitation is in friend01's store.
  local waited=0
  while ((waited < 100)); do
    if command -v sqlite3 >/dev/null &&
      [ "$(sqlite3 "$root/mail1/messages.db" 'SELECT COUNT(*) FROM Mail' 2>/dev/null || echo 0)" -gt 0 ]; then
      break
    fi
    waited=$((waited + 1))
    sleep 0.1
  done

  cat > "$root/accept.params" <<'PARAMS'
submode 2
title-id QELT10000
comm-id QELX00001_00
PARAMS
  cat > "$root/accept.script" <<'SCRIPT'
expect page list command=2 items=1 15000
confirm 1
expect page confirm command=2
accept
SCRIPT
  echo "== friend01 accepts it"
  "$msgdialog" --mode 2 --root "$root" --account friend01 --caller-params "$root/accept.params" \
    --script "$root/accept.script" --timeout 15 || true

  kill "$pid"
  wait "$pid" || true
  trap - EXIT
  echo "== root $root"
}

case "${1:-}" in
  setup)
    if [ $# -lt 2 ] || [ $# -gt 3 ]; then
      echo "usage: demo.sh setup ROOT [N]" >&2
      exit 1
    fi
    setup "$2" "${3:-2}"
    ;;
  "")
    demo
    ;;
  *)
    echo "usage: demo.sh [setup ROOT [N]]" >&2
    exit 1
    ;;
esac
