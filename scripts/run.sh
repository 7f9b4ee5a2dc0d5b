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
echo "The build made no desktop program ($build/src/main/tolvane is missing): the build has failed." >&2
exit 1
