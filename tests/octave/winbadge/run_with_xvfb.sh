#!/usr/bin/env bash
# run_with_xvfb.sh XVFB COMMAND [ARG...]
# Runs COMMAND with DISPLAY naming a private Xvfb server on a free display
# number; the server is stopped when COMMAND ends. Exits with COMMAND's status.
set -u
xvfb=$1
shift
tmp=$(mktemp -d)
server=""
stop() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$tmp"
}
trap stop EXIT

# The server writes its display number to fd 3 once it accepts clients.
# -noreset: without it the server resets whenever its last client leaves,
# refusing connections for a moment.
"$xvfb" -displayfd 3 -noreset -nolisten tcp -screen 0 640x480x24 3>"$tmp/display" >"$tmp/log" 2>&1 </dev/null &
server=$!
for _ in $(seq 300); do
  [ -s "$tmp/display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "Xvfb did not start:" >&2
    cat "$tmp/log" >&2
    server=""
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$tmp/display" ]; then
  echo "Xvfb reported no display" >&2
  cat "$tmp/log" >&2
  exit 1
fi
DISPLAY=":$(head -n 1 "$tmp/display")"
export DISPLAY
"$@"
status=$?
exit "$status"
