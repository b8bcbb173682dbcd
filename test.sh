#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through ctest.
#   ./test.sh             the release build in build/
#   ./test.sh --sanitize  the same tests built with AddressSanitizer and
#                         UndefinedBehaviorSanitizer, in build-sanitize/
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sanitize=0
for arg in "$@"; do
  case $arg in
    --sanitize) sanitize=1 ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
  esac
done
"$here/scripts/install-deps.sh"
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
options=()
if (( sanitize )); then
  build=${PLOTIX_SANITIZE_BUILD_DIR:-"$here/build-sanitize"}
  # The benchmarks measure speed, which a checking build does not show.
  options=(-DPLOTIX_SANITIZE=ON -DPLOTIX_BENCH=OFF)
  # Every finding ends the test program that made it, with its stack; an
  # allocation too large to be made fails as it does in the plain build.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/cmake/testing/leaks.supp:print_suppressions=0}
else
  build=${PLOTIX_BUILD_DIR:-"$here/build"}
  options=(-DPLOTIX_SANITIZE=OFF)
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${options[@]}"
cmake --build "$build" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
