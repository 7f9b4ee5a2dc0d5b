#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tolvane.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
bash "$top/scripts/build.sh"
build=${TOLVANE_BUILD_DIR:-$top/build}
if [ -x "$build/src/main/tolvane" ]; then
  exec "$build/src/main/tolvane"
fi
echo "Tolvane is built; the desktop program is not part of this build yet." >&2
