#!/usr/bin/env bash
# Runs the real program under Xvfb (on a display number picked at random, so parallel
# test runs rarely race for one) with an empty data folder and reports what it saw as
# key=value lines: the window's name, size and size hints, the CPU the idle window used
# over 3 seconds, what the footer's Save wrote, the exit status after a window-manager
# close, and what the close left in the data folder (emptied after the Save check).
# Also runs it once without a display. Prints xvfb=missing (and skips the window part)
# only when Xvfb itself is not installed. Every wait is generous: the test machine may be
# busy with the rest of the suite.
# Usage: window_smoke.sh PROGRAM CLOSE_TOOL SCREENSHOT_PATH
set -u
program=$1
close_tool=$2
screenshot=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/appdata" "$(dirname "$screenshot")"

# Without a display the program cannot make its window.
env -u DISPLAY -u WAYLAND_DISPLAY APPDATA="$work/appdata" "$program" 2>"$work/no_display.err" >/dev/null
echo "no_display_status=$?"
echo "no_display_stderr=$(head -c 200 "$work/no_display.err" | head -n 1)"

if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "xvfb=missing"
  exit 0
fi

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1; close_tool=$2; screenshot=$3; work=$4
APPDATA="$work/appdata" "$program" 2>"$work/program.err" &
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
echo "name=$(xdotool getwindowname "$window")"
echo "geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
echo "min_size=$(xprop -id "$window" WM_NORMAL_HINTS | sed -n 's/.*program specified minimum size: //p')"
# CPU of the untouched window over 3 seconds, in clock ticks, once start-up work (font
# atlas, shader compilation on a cold cache) is over: at most 30 s of waiting for a
# half second without CPU use.
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
for _ in $(seq 1 60); do
  a=$(ticks); sleep 0.5; b=$(ticks)
  [ "$a" = "$b" ] && break
done
# The screenshot once the first frames are drawn (import only reads the screen).
import -window root "$screenshot" 2>/dev/null && echo "screenshot=$screenshot"
before=$(ticks); sleep 3; after=$(ticks)
echo "idle_cpu_ticks=$((after - before))"
echo "clock_ticks_per_second=$(getconf CLK_TCK)"
echo "appdata_before_save=$(find "$work/appdata" -mindepth 1 | wc -l)"
# The footer's Save button stands at the bottom right of the 1280x820 window.
xdotool mousemove --window "$window" 1238 796
sleep 0.3
xdotool click 1
# Save writes settings.json, then the automatic backup: wait (up to 30 s) for both.
backups() { find "$work/appdata/Tolvane/Automatic Backups" -name 'Tolvane-Auto-*.json' 2>/dev/null | wc -l; }
for _ in $(seq 1 300); do
  [ -f "$work/appdata/Tolvane/settings.json" ] && [ "$(backups)" -gt 0 ] && break
  sleep 0.1
done
sleep 0.5
[ -f "$work/appdata/Tolvane/settings.json" ] && echo "settings_saved=yes"
echo "automatic_backups=$(backups)"
rm -rf "$work/appdata/Tolvane"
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
xvfb-run -a -n $((100 + RANDOM % 5000)) -s "-screen 0 1600x1000x24" bash "$work/inside.sh" "$program" "$close_tool" "$screenshot" "$work"
echo "appdata_entries=$(find "$work/appdata" -mindepth 1 | wc -l)"
