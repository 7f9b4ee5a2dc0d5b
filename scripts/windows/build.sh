#!/usr/bin/env bash
# Cross-builds the Windows program, tolvane.exe, on Debian 12.
#
#   bash scripts/windows/build.sh [cmake targets...]
#
# Installs what is missing (scripts/packages.txt, with the mingw-w64 compilers and Wine),
# builds the Windows libraries once from Debian's own source packages into
# build/windows/deps, cross-builds Tolvane into build/windows/cmake and leaves the program
# in build/windows/tolvane-windows/: tolvane.exe (static: no DLLs of its own) and its fonts.
# Without targets it builds the program only; scripts/windows/test.sh also builds the tests.
# TOLVANE_WINDOWS_BUILD_DIR moves build/windows; TOLVANE_JOBS sets the parallel jobs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
win=${TOLVANE_WINDOWS_BUILD_DIR:-$top/build/windows}
jobs=${TOLVANE_JOBS:-$(nproc)}
export TOLVANE_JOBS=$jobs

bash "$top/scripts/deps.sh"
bash "$here/deps.sh" "$win/deps"

cmake -S "$top" -B "$win/cmake" -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
  -DTOLVANE_WINDOWS_DEPS="$win/deps/prefix" \
  -DCMAKE_BUILD_TYPE=Release -DTOLVANE_BUILD_BENCH=OFF -DTOLVANE_BUILD_TESTS=ON >/dev/null
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(tolvane)
cmake --build "$win/cmake" -j"$jobs" --target "${targets[@]}"

# The program folder: the program and the three typefaces beside it.
out="$win/tolvane-windows"
rm -rf "$out"
mkdir -p "$out/fonts"
cp "$win/cmake/src/main/tolvane.exe" "$out/"
for face in DejaVuSans.ttf DejaVuSans-Bold.ttf DejaVuSansMono.ttf; do
  cp "/usr/share/fonts/truetype/dejavu/$face" "$out/fonts/"
done
cp /usr/share/doc/fonts-dejavu-core/copyright "$out/fonts/LICENSE-DejaVu.txt"
echo "Windows program: $out/tolvane.exe"
