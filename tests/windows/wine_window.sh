#!/usr/bin/env bash
# Runs the Windows program under Wine on a private Xvfb display with the given data folder
# parent, waits for its window and for its first drawing, keeps a screenshot, optionally
# waits for a file to appear, keeps the window open SECONDS more, then closes it as a window
# manager would and waits for the program to end. Every wait polls with a generous deadline
# (tests/main/xvfb_session.sh). Prints key=value lines: window, name, geometry, screenshot,
# waited, exit_status, appdata_entries; or xvfb=missing / wine=missing.
# Usage: wine_window.sh PROGRAM_EXE CLOSE_TOOL APPDATA_DIR SECONDS SCREENSHOT [WAIT_FILE]
# WINEPREFIX names the Wine prefix to use (made on first use).
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../main/xvfb_session.sh"
wine=${TOLVANE_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || { echo "wine=missing"; exit 0; }
tv_have_xvfb || exit 0
tv_on_display "$wine" "$@" <<'INSIDE'
wine=$1; program=$2; TV_CLOSE_TOOL=$3; appdata=$4; seconds=$5; screenshot=$6; wait_file=${7:-}
# Wine gives the first process of a prefix its own APPDATA (the prefix's profile), so the
# program is started from a batch file that sets it, in Windows form: Wine shows the Linux
# root as drive Z:. The batch file ends with the program's exit status.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
batch_dir=$(mktemp -d)
batch=$batch_dir/run.cmd
printf '@set APPDATA=%s\r\n@start "" /b /wait "%s"\r\n@exit %%ERRORLEVEL%%\r\n' \
  "$(winpath "$appdata")" "$(winpath "$program")" >"$batch"
tv_start WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" "$wine" cmd /c "$(winpath "$batch")"
tv_find_window || exit 0
echo "name=$(xdotool getwindowname "$TV_WINDOW")"
# The size is read and the screenshot taken once the window shows its first drawing.
tv_wait_drawn
echo "geometry=$(xwininfo -id "$TV_WINDOW" | awk '/Width:/{w=$2}/Height:/{h=$2}END{print w "x" h}')"
mkdir -p "$(dirname "$screenshot")"
import -window root "$screenshot" 2>/dev/null && echo "screenshot=$screenshot"
if [ -n "$wait_file" ]; then
  if tv_wait_file "$wait_file"; then echo "waited=yes"; else echo "waited=no"; fi
fi
# The window stands untouched for the time asked for (what the caller observes).
sleep "$seconds"
tv_close
rm -rf "$batch_dir"
INSIDE
echo "appdata_entries=$(find "$3" -mindepth 1 ! -name '.*' 2>/dev/null | wc -l)"
