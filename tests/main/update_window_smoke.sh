#!/usr/bin/env bash
# Runs the program whose update service offers a release with 1 MiB of release notes
# (tolvane_large_update) under Xvfb with an empty data folder, and works its update window
# as a person would: waits for "Not now" to be drawn, clicks it, then opens Settings.
# Every wait is on what the program drew (frame-items.txt beside the data folder, one line
# per item of the last frame), with a generous deadline. Prints key=value lines:
# window=found|none, update_window=shown|missing, buttons_on_screen=yes|no,
# postponed=yes|no, settings_status=..., exit_status=N, or only xvfb=missing.
# Usage: update_window_smoke.sh PROGRAM CLOSE_TOOL APPDATA_DIR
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
items="$(dirname "$appdata")/frame-items.txt"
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
# item KIND LABEL: "left top right bottom" of that item in the last frame drawn.
item() { awk -F'\t' -v kind="$1" -v label="$2" '$1 == kind && $2 == label { print $3, $4, $5, $6; exit }' "$items" 2>/dev/null; }
frame() { sed -n '1s/^frame //p' "$items" 2>/dev/null; }
# Conditions on the last frame drawn, asked anew on every try.
drawn() { [ -n "$(item "$1" "$2")" ]; }
gone() { [ -z "$(item "$1" "$2")" ]; }
frames_after() { local now; now=$(frame); [ -n "$now" ] && [ "$now" -ge "$1" ]; }
shows_text() { grep -q "$1" "$items" 2>/dev/null; }
# Waits up to 60 s for the condition to hold.
wait_for() { for _ in $(seq 1 600); do "$@" && return 0; sleep 0.1; done; return 1; }
# Moves the pointer onto the centre of the rectangle, waits for a frame drawn after the
# move (the program then knows where the pointer is) and clicks.
click_at() {
  local before
  before=$(frame)
  xdotool mousemove --window "$window" "$(awk -v a="$1" -v c="$3" 'BEGIN { printf "%d", (a + c) / 2 }')" \
    "$(awk -v b="$2" -v d="$4" 'BEGIN { printf "%d", (b + d) / 2 }')"
  wait_for frames_after $((before + 1))
  xdotool click 1
}
# Lets a window that has just opened take its final place: input makes the program draw
# two frames at once, the second one laid out.
settle() {
  local before
  before=$(frame)
  xdotool mousemove --window "$window" 5 5
  xdotool mousemove --window "$window" 7 7
  wait_for frames_after $((before + 2))
}
# Kinds: 1 button, 2 navigation entry, 3 window, 0 label.
if wait_for drawn 1 'Not now'; then
  echo "update_window=shown"
  settle
  read -r l t r b <<<"$(item 1 'Update now')"
  on_screen=no
  awk -v l="$l" -v t="$t" -v r="$r" -v b="$b" 'BEGIN { exit !(l >= 0 && t >= 0 && r <= 1280 && b <= 820) }' && on_screen=yes
  read -r l t r b <<<"$(item 1 'Not now')"
  awk -v l="$l" -v t="$t" -v r="$r" -v b="$b" 'BEGIN { exit !(l >= 0 && t >= 0 && r <= 1280 && b <= 820) }' || on_screen=no
  echo "buttons_on_screen=$on_screen"
  click_at $l $t $r $b
  if wait_for gone 3 'Tolvane update available'; then echo "postponed=yes"; else echo "postponed=no"; fi
  settle
  read -r l t r b <<<"$(item 2 'Settings')"
  [ -n "$l" ] && click_at $l $t $r $b
  wait_for shows_text 'postponed. Use Settings to check again.'
  echo "settings_status=$(awk -F'\t' '$2 ~ /postponed/ { print $2; exit }' "$items")"
else
  echo "update_window=missing"
fi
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
