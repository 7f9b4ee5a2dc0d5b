#!/usr/bin/env bash
# Runs the real program under Xvfb on the given data folder parent and clicks through steps
# given as NAME X Y triples (window coordinates of the 1280x820 window). After each click it
# waits a second for the frames to settle and prints step=NAME, so the caller can check what
# the step did while the program runs; after the last step it waits 3 s more, then closes
# the window as a window manager would. Prints window=found|none and exit_status=N, or only
# xvfb=missing when Xvfb itself is not installed.
# Usage: station_smoke.sh PROGRAM CLOSE_TOOL APPDATA_DIR [NAME X Y]...
set -u
program=$1
close_tool=$2
appdata=$3
shift 3
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "xvfb=missing"
  exit 0
fi
inside=$(mktemp)
trap 'rm -f "$inside"' EXIT
cat >"$inside" <<'INSIDE'
set -u
program=$1; close_tool=$2; appdata=$3
shift 3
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
# Start-up work (font atlas, shaders) is over once the process stops using CPU.
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
for _ in $(seq 1 60); do
  a=$(ticks); sleep 0.5; b=$(ticks)
  [ "$a" = "$b" ] && break
done
while [ $# -ge 3 ]; do
  name=$1; x=$2; y=$3
  shift 3
  xdotool mousemove --window "$window" "$x" "$y"
  sleep 0.4
  xdotool click 1
  sleep 1
  xdotool mousemove --window "$window" 5 5
  sleep 0.5
  echo "step=$name"
done
sleep 3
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
xvfb-run -a -n $((100 + RANDOM % 5000)) -s "-screen 0 1600x1000x24" bash "$inside" "$program" "$close_tool" "$appdata" "$@"
