#!/usr/bin/env bash
# Runs the real program under Xvfb with the given data folder parent for a few seconds
# without touching it, then closes its window as a window manager would. Prints
# window=found|none and exit_status=N.
# Usage: run_under_xvfb.sh PROGRAM CLOSE_TOOL APPDATA_DIR SECONDS
set -u
program=$1
close_tool=$2
appdata=$3
seconds=$4
inside=$(mktemp)
trap 'rm -f "$inside"' EXIT
cat >"$inside" <<'INSIDE'
set -u
program=$1; close_tool=$2; appdata=$3; seconds=$4
APPDATA="$appdata" "$program" 2>/dev/null &
pid=$!
window=
for _ in $(seq 1 600); do
  window=$(xdotool search --onlyvisible --name '^Tolvane$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "window=none"
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  exit 0
fi
echo "window=found"
sleep "$seconds"
"$close_tool" "$window"
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "closed=no"
  kill "$pid"; wait "$pid"
else
  wait "$pid"; echo "exit_status=$?"
fi
INSIDE
xvfb-run -a -n $((100 + RANDOM % 5000)) -s "-screen 0 1600x1000x24" bash "$inside" "$program" "$close_tool" "$appdata" "$seconds"
