#!/usr/bin/env bash
# Runs the real program under Xvfb (on a display number picked at random, so parallel
# test runs rarely race for one) with an empty data folder and reports what it saw as
# key=value lines: the window's name, size and size hints, the CPU the idle window used
# over 3 seconds, what the footer's Save wrote, the exit status after a window-manager
# close, and what the close left in the data folder (emptied after the Save check).
# Also runs it once without a display. Prints xvfb=missing (and skips the window part)
# only when Xvfb itself is not installed. Every wait polls for what it needs with a generous
# deadline (tests/main/xvfb_session.sh): the test machine may be busy with the rest of the suite.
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

here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb_session.sh"
tv_have_xvfb || exit 0

tv_on_display "$program" "$close_tool" "$screenshot" "$work" <<'INSIDE'
program=$1; TV_CLOSE_TOOL=$2; screenshot=$3; work=$4
TV_STDERR="$work/program.err"
tv_start "APPDATA=$work/appdata" "$program"
tv_find_window || exit 0
echo "name=$(xdotool getwindowname "$TV_WINDOW")"
echo "geometry=$(xdotool getwindowgeometry "$TV_WINDOW" | sed -n 's/.*Geometry: //p')"
echo "min_size=$(xprop -id "$TV_WINDOW" WM_NORMAL_HINTS | sed -n 's/.*program specified minimum size: //p')"
# Start-up work (font atlas, shader compilation on a cold cache) is over once the program
# stops using the processor; then the screenshot, and its CPU while untouched for 3 s.
tv_wait_idle
import -window root "$screenshot" 2>/dev/null && echo "screenshot=$screenshot"
before=$(tv_cpu_ticks); sleep 3; after=$(tv_cpu_ticks)
echo "idle_cpu_ticks=$((after - before))"
echo "clock_ticks_per_second=$(getconf CLK_TCK)"
echo "appdata_before_save=$(find "$work/appdata" -mindepth 1 | wc -l)"
# The footer's Save button stands at the bottom right of the 1280x820 window.
xdotool mousemove --window "$TV_WINDOW" 1238 796
xdotool click 1
# Save writes settings.json, then the automatic backup: wait for both.
backups() { find "$work/appdata/Tolvane/Automatic Backups" -name 'Tolvane-Auto-*.json' 2>/dev/null | wc -l; }
saved() { [ -f "$work/appdata/Tolvane/settings.json" ] && [ "$(backups)" -gt 0 ]; }
tv_until saved
[ -f "$work/appdata/Tolvane/settings.json" ] && echo "settings_saved=yes"
echo "automatic_backups=$(backups)"
# The program has written both: the backup's write ends before the frame does.
tv_wait_idle
rm -rf "$work/appdata/Tolvane"
tv_close
INSIDE
echo "appdata_entries=$(find "$work/appdata" -mindepth 1 | wc -l)"
