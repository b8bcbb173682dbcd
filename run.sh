#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it:
#   ./run.sh [project.pjt]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/install-deps.sh"
build=${PLOTIX_BUILD_DIR:-"$here/build"}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target plotix
exec "$build/bin/plotix" "$@"
