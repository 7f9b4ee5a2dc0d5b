#!/usr/bin/env bash
# Runs the program whose update service offers a release with 1 MiB of release notes
# (tolvane_large_update, with the frame probe) under Xvfb with an empty data folder, and
# works its update window as a person would: waits for "Not now" to be drawn where it stays,
# clicks it, then opens Settings. Every wait is on what the program drew, through
# tests/main/xvfb_session.sh. Prints key=value lines: window=found|none,
# update_window=shown|missing, buttons_on_screen=yes|no, postponed=yes|no,
# settings_status=..., exit_status=N, or only xvfb=missing.
# Usage: update_window_smoke.sh PROGRAM CLOSE_TOOL APPDATA_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb_session.sh"
tv_have_xvfb || exit 0
tv_on_display "$@" <<'INSIDE'
tv_start_probed "$1" "$2" "$3"
if tv_find_window; then
  # "X0 Y0 X1 Y1" of the item of KIND labelled LABEL in the last frame drawn.
  rect() {
    KIND=$1 LABEL=$2 awk -F'\t' '$1 == "item" && $2 == ENVIRON["KIND"] && $9 == ENVIRON["LABEL"] {
      print $3, $4, $5, $6; exit }' "$TV_PROBE" 2>/dev/null
  }
  centre() { awk -v a="$1" -v b="$2" -v c="$3" -v d="$4" 'BEGIN { printf "%d %d", (a + c) / 2, (b + d) / 2 }'; }
  on_screen() { awk -v l="$1" -v t="$2" -v r="$3" -v b="$4" 'BEGIN { exit !(l >= 0 && t >= 0 && r <= 1280 && b <= 820) }'; }
  frame_number() { tv_probe frame; }
  frames_after() { local now; now=$(frame_number); [ -n "$now" ] && [ "$now" -ge "$1" ]; }
  # A window that has just opened takes its final place within a frame or two: moving the
  # pointer makes the program draw, and two frames later the layout holds.
  settle() {
    local before
    before=$(frame_number)
    xdotool mousemove --window "$TV_WINDOW" 5 5
    xdotool mousemove --window "$TV_WINDOW" 7 7
    tv_until frames_after $((before + 2))
  }
  update_window_gone() { [ -z "$(rect window 'Tolvane update available')" ]; }
  postponed_label() {
    awk -F'\t' '$1 == "item" && $9 ~ /postponed\. Use Settings to check again\./ { print $9; exit }' "$TV_PROBE" 2>/dev/null
  }
  postponed_shown() { [ -n "$(postponed_label)" ]; }
  if tv_wait_item 'Not now'; then
    echo "update_window=shown"
    settle
    shown=yes
    read -r l t r b <<<"$(rect button 'Update now')"
    { [ -n "$l" ] && on_screen $l $t $r $b; } || shown=no
    read -r l t r b <<<"$(rect button 'Not now')"
    { [ -n "$l" ] && on_screen $l $t $r $b; } || shown=no
    echo "buttons_on_screen=$shown"
    read -r x y <<<"$(centre $l $t $r $b)"
    tv_wait_item 'Not now' "$x" "$y" && tv_click "$x" "$y"
    if tv_until update_window_gone; then echo "postponed=yes"; else echo "postponed=no"; fi
    settle
    read -r l t r b <<<"$(rect nav 'Settings')"
    if [ -n "$l" ]; then
      read -r x y <<<"$(centre $l $t $r $b)"
      tv_click "$x" "$y"
    fi
    tv_until postponed_shown
    echo "settings_status=$(postponed_label)"
  else
    echo "update_window=missing"
  fi
  tv_close
fi
INSIDE
