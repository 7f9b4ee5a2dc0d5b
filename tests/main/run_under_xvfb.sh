#!/usr/bin/env bash
# Runs the real program under Xvfb with the given data folder parent without touching it:
# when WAIT_FILE is given, first until that file exists (at most 60 s, so a busy machine
# has time for the first frames), then for SECONDS more; then closes its window as a
# window manager would. Prints window=found|none, waited=yes|no (with WAIT_FILE) and
# exit_status=N, or only xvfb=missing when Xvfb itself is not installed.
# Usage: run_under_xvfb.sh PROGRAM CLOSE_TOOL APPDATA_DIR SECONDS [WAIT_FILE]
set -u
program=$1
close_tool=$2
appdata=$3
seconds=$4
wait_file=${5:-}
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "xvfb=missing"
  exit 0
fi
inside=$(mktemp)
trap 'rm -f "$inside"' EXIT
cat >"$inside" <<'INSIDE'
set -u
program=$1; close_tool=$2; appdata=$3; seconds=$4; wait_file=${5:-}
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
if [ -n "$wait_file" ]; then
  waited=no
  for _ in $(seq 1 600); do
    [ -e "$wait_file" ] && { waited=yes; break; }
    sleep 0.1
  done
  echo "waited=$waited"
fi
sleep "$seconds"
"$close_tool" "$window"
for _ in $(seq 1 300); do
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
xvfb-run -a -n $((100 + RANDOM % 5000)) -s "-screen 0 1600x1000x24" bash "$inside" "$program" "$close_tool" "$appdata" "$seconds" "$wait_file"
