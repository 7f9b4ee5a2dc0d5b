#!/usr/bin/env bash
# Builds the Windows program and its core test suites, and runs them under Wine:
#   - the GUI-free suites (platform, config, psip, importer, live) cross-built, each run
#     under wine64 through CTest;
#   - tolvane.exe under Wine and Xvfb, driven from the Linux side (test_windows_program of
#     the Linux build): its window appears at 1280x820, a screenshot is kept in
#     build/windows/artefacts, closing it writes nothing, and a route set to start
#     automatically sends datagrams a receiver here decodes with valid CRCs.
# Uses a fresh Wine prefix under the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
win=${TOLVANE_WINDOWS_BUILD_DIR:-$top/build/windows}
linux_build=${TOLVANE_BUILD_DIR:-$top/build}
jobs=${TOLVANE_JOBS:-$(nproc)}

bash "$here/build.sh" all

export WINEPREFIX="$win/wine-prefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
# The next program starts a Wine server of its own, under the display it is given.
/usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
cleanup() { /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true; }
trap cleanup EXIT

status=0
ctest --test-dir "$win/cmake" --output-on-failure -j"$jobs" --timeout 900 || status=1

# The program itself, from the Linux side.
cmake -S "$top" -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$linux_build" -j"$jobs" --target test_windows_program x11_close_window
mkdir -p "$win/artefacts"
TOLVANE_WINDOWS_PROGRAM="$win/tolvane-windows/tolvane.exe" \
  "$linux_build/tests/test_windows_program" || status=1
for shot in "$linux_build"/artefacts/tolvane-windows-*.png; do
  [ -f "$shot" ] && cp "$shot" "$win/artefacts/"
done
exit $status
