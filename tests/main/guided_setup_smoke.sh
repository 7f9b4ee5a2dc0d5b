#!/usr/bin/env bash
# Runs the real program under Xvfb on a prepared data folder and goes through steps given as
# NAME X Y ACTION quadruples (window coordinates of the 1280x820 window). ACTION "click"
# clicks the point; "scroll" turns the wheel down far enough there to reach the end of the
# page; "type=TEXT" clicks the point and replaces the text of the field it activated by
# typing TEXT. Prints step=NAME after each. After the last step it waits until settings.json records the finished
# setup (at most 20 s), prints finished=yes|no, then closes the window as a window manager
# would. Prints window=found|none and exit_status=N, or only xvfb=missing.
# Usage: guided_setup_smoke.sh PROGRAM CLOSE_TOOL APPDATA_DIR [NAME X Y ACTION]...
set -u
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
settings="$appdata/Tolvane/settings.json"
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
# The toolkit reads key states once a frame: hold each key over a few frames.
hold_key() {
  xdotool keydown "$1"
  sleep 0.3
  xdotool keyup "$1"
  sleep 0.3
}
while [ $# -ge 4 ]; do
  name=$1; x=$2; y=$3; action=$4
  shift 4
  xdotool mousemove --window "$window" "$x" "$y"
  sleep 0.4
  if [ "$action" = "scroll" ]; then
    xdotool click --repeat 40 --delay 30 5
    sleep 0.8
  else
    xdotool click 1
    sleep 0.8
  fi
  case "$action" in
    type=*)
      hold_key ctrl+a
      hold_key BackSpace
      xdotool type --window "$window" --delay 60 "${action#type=}"
      sleep 0.5
      ;;
  esac
  echo "step=$name"
done
finished=no
for _ in $(seq 1 200); do
  if grep -q '"setup_completed": true' "$settings" 2>/dev/null; then finished=yes; break; fi
  sleep 0.1
done
echo "finished=$finished"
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
xvfb-run -a -n $((100 + RANDOM % 5000)) -s "-screen 0 1600x1000x24" bash "$inside" "$@"
