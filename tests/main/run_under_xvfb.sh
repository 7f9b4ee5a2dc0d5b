#!/usr/bin/env bash
# Runs the real program under Xvfb with the given data folder parent without touching it:
# when WAIT_FILE is given, first until that file exists (waits are generous, so a busy
# machine has time for the first frames), then for SECONDS more; then closes its window as
# a window manager would. Prints window=found|none, waited=yes|no (with WAIT_FILE) and
# exit_status=N, or only xvfb=missing when Xvfb itself is not installed.
# Usage: run_under_xvfb.sh PROGRAM CLOSE_TOOL APPDATA_DIR SECONDS [WAIT_FILE]
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb_session.sh"
tv_have_xvfb || exit 0
tv_on_display "$@" <<'INSIDE'
program=$1; TV_CLOSE_TOOL=$2; appdata=$3; seconds=$4; wait_file=${5:-}
tv_start "APPDATA=$appdata" "$program"
tv_find_window || exit 0
if [ -n "$wait_file" ]; then
  if tv_wait_file "$wait_file"; then echo "waited=yes"; else echo "waited=no"; fi
fi
# The window stands untouched for the time asked for (what the caller observes).
sleep "$seconds"
tv_close
INSIDE
