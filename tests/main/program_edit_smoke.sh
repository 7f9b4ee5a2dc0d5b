#!/usr/bin/env bash
# Runs the program under Xvfb on a prepared data folder and edits one program as an operator
# would: clicks the navigation entry, the day and the program at the given window points,
# replaces the title in the Program Details window, presses its Save and waits until
# guide-data.json has been rewritten (at most 20 s); then closes the window as a window
# manager would. Prints window=found|none, saved=yes|no and exit_status, or only
# xvfb=missing.
# Usage: program_edit_smoke.sh PROGRAM CLOSE_TOOL APPDATA_DIR TITLE NAV_X NAV_Y DAY_X DAY_Y
#        PROGRAM_X PROGRAM_Y FIELD_X FIELD_Y SAVE_X SAVE_Y
set -u
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "xvfb=missing"
  exit 0
fi
inside=$(mktemp)
trap 'rm -f "$inside"' EXIT
cat >"$inside" <<'INSIDE'
set -u
program=$1; close_tool=$2; appdata=$3; title=$4
nav_x=$5; nav_y=$6; day_x=$7; day_y=$8; prog_x=$9; prog_y=${10}
field_x=${11}; field_y=${12}; save_x=${13}; save_y=${14}
guide="$appdata/Tolvane/guide-data.json"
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
# Start-up drawing is over once the program stops using the processor.
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
for _ in $(seq 1 60); do
  a=$(ticks); sleep 0.5; b=$(ticks)
  [ "$a" = "$b" ] && break
done
click_at() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.4
  xdotool click 1
  sleep 0.8
}
click_at "$nav_x" "$nav_y"
click_at "$day_x" "$day_y"
click_at "$prog_x" "$prog_y"
sleep 0.5
click_at "$field_x" "$field_y"
# The toolkit reads key states once a frame: hold each key over a few frames.
hold_key() {
  xdotool keydown "$1"
  sleep 0.3
  xdotool keyup "$1"
  sleep 0.3
}
hold_key ctrl+a
hold_key BackSpace
xdotool type --window "$window" --delay 60 "$title"
sleep 0.5
click_at "$save_x" "$save_y"
saved=no
for _ in $(seq 1 200); do
  if grep -q "\"$title\"" "$guide" 2>/dev/null; then saved=yes; break; fi
  sleep 0.1
done
echo "saved=$saved"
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
xvfb-run -a -n $((100 + RANDOM % 5000)) -s "-screen 0 1600x1000x24" bash "$inside" "$@"
