#!/usr/bin/env bash
# Runs the program under Xvfb with an empty data folder, leaves it untouched until it stops
# drawing (at most 30 s), reports the CPU it used over 2 more untouched seconds, then
# clicks the navigation entry "Settings" (at 85,278 in the 1280x820 window), waits a
# second and closes the window as a window manager would. Prints window=found|none,
# idle_cpu_ticks, clock_ticks_per_second and exit_status, or only xvfb=missing.
# Usage: settings_smoke.sh PROGRAM CLOSE_TOOL APPDATA_DIR
set -u
program=$1
close_tool=$2
appdata=$3
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "xvfb=missing"
  exit 0
fi
inside=$(mktemp)
trap 'rm -f "$inside"' EXIT
cat >"$inside" <<'INSIDE'
set -u
program=$1; close_tool=$2; appdata=$3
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
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
for _ in $(seq 1 60); do
  a=$(ticks); sleep 0.5; b=$(ticks)
  [ "$a" = "$b" ] && break
done
before=$(ticks); sleep 2; after=$(ticks)
echo "idle_cpu_ticks=$((after - before))"
echo "clock_ticks_per_second=$(getconf CLK_TCK)"
xdotool mousemove --window "$window" 85 278
sleep 0.3
xdotool click 1
sleep 1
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
xvfb-run -a -n $((100 + RANDOM % 5000)) -s "-screen 0 1600x1000x24" bash "$inside" "$program" "$close_tool" "$appdata"
