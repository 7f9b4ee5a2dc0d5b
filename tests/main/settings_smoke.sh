#!/usr/bin/env bash
# Runs a test build of the program with the frame probe (tolvane_localhost) under Xvfb with
# an empty data folder: clicks the navigation entry "Settings" (at 85,278 in the 1280x820
# window) once it is drawn, waits until the page shows the update check's failure and the
# program stops drawing, reports the CPU it used over 2 more untouched seconds, and closes
# the window as a window manager would. Prints window=found|none, settings=shown|missing,
# update_status=TEXT, idle_cpu_ticks, clock_ticks_per_second, exit_status and
# program_stderr=TEXT when the program wrote any; or only xvfb=missing.
# Usage: settings_smoke.sh PROGRAM CLOSE_TOOL APPDATA_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb_session.sh"
tv_have_xvfb || exit 0
tv_on_display "$@" <<'INSIDE'
tv_start_probed "$1" "$2" "$3"
tv_find_window || exit 0
if tv_wait_item "Settings" 85 278 && tv_click 85 278 && tv_wait_item "SOFTWARE UPDATE"; then
  echo "settings=shown"
else
  echo "settings=missing"
fi
echo "update_status=$(tv_wait_text_prefix 'Could not check for updates: ')"
# With the check's result applied nothing is pending: the window stops drawing.
tv_wait_idle
before=$(tv_cpu_ticks); sleep 2; after=$(tv_cpu_ticks)
echo "idle_cpu_ticks=$((after - before))"
echo "clock_ticks_per_second=$(getconf CLK_TCK)"
tv_close
INSIDE
