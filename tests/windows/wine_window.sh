#!/usr/bin/env bash
# Runs the Windows program under Wine on a private Xvfb display with the given data folder
# parent, waits for its window, keeps a screenshot, optionally waits for a file to appear,
# then closes the window as a window manager would and waits for the program to end.
# Prints key=value lines: window, name, geometry, screenshot, waited, exit_status,
# appdata_entries; or xvfb=missing / wine=missing.
# Usage: wine_window.sh PROGRAM_EXE CLOSE_TOOL APPDATA_DIR SECONDS SCREENSHOT [WAIT_FILE]
# WINEPREFIX names the Wine prefix to use (made on first use).
set -u
wine=${TOLVANE_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || { echo "wine=missing"; exit 0; }
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb=missing"; exit 0; }
inside=$(mktemp)
trap 'rm -f "$inside"' EXIT
cat >"$inside" <<'INSIDE'
set -u
wine=$1; program=$2; close_tool=$3; appdata=$4; seconds=$5; screenshot=$6; wait_file=${7:-}
# Wine gives the first process of a prefix its own APPDATA (the prefix's profile), so the
# program is started from a batch file that sets it, in Windows form: Wine shows the Linux
# root as drive Z:. The batch file ends with the program's exit status.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
batch=$(mktemp -d)/run.cmd
printf '@set APPDATA=%s\r\n@start "" /b /wait "%s"\r\n@exit %%ERRORLEVEL%%\r\n' \
  "$(winpath "$appdata")" "$(winpath "$program")" >"$batch"
WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" cmd /c "$(winpath "$batch")" >/dev/null 2>&1 &
pid=$!
window=
for _ in $(seq 1 1200); do
  window=$(xdotool search --onlyvisible --name '^Tolvane$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "window=none"
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  exit 0
fi
echo "window=found"
echo "name=$(xdotool getwindowname "$window")"
# Let start-up drawing settle before the size is read and the screenshot taken.
sleep 3
echo "geometry=$(xwininfo -id "$window" | awk '/Width:/{w=$2}/Height:/{h=$2}END{print w "x" h}')"
mkdir -p "$(dirname "$screenshot")"
import -window root "$screenshot" 2>/dev/null && echo "screenshot=$screenshot"
if [ -n "$wait_file" ]; then
  waited=no
  for _ in $(seq 1 600); do
    [ -e "$wait_file" ] && { waited=yes; break; }
    sleep 0.1
  done
  echo "waited=$waited"
fi
sleep "$seconds"
"$close_tool" "$window"
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "exit_status=still-running"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exit 0
fi
wait "$pid"
echo "exit_status=$?"
rm -rf "$(dirname "$batch")"
INSIDE
xvfb-run -a -s "-screen 0 1600x1000x24" bash "$inside" "$wine" "$@"
echo "appdata_entries=$(find "$3" -mindepth 1 ! -name '.*' 2>/dev/null | wc -l)"
