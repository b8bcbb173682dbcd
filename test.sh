#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through ctest.
#   ./test.sh             the release build in build/, where a warning fails
#                         the build (what CI runs)
#   ./test.sh --no-bench  the same without building the benchmarks
#   ./test.sh --sanitize  the same tests built with AddressSanitizer and
#                         UndefinedBehaviorSanitizer, in build-sanitize/
# Before ctest runs each case on its own, every test program runs once whole
# with its cases shuffled (scripts/shuffled-tests.sh; PLOTIX_SHUFFLE_SEED
# sets the order).
# The compiler cache (ccache, set up by CMakeLists.txt) serves every clone
# on the machine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sanitize=0
bench=ON
for arg in "$@"; do
  case $arg in
    --sanitize) sanitize=1 ;;
    --no-bench) bench=OFF ;;
    *) echo "usage: $0 [--sanitize] [--no-bench]" >&2; exit 2 ;;
  esac
done
"$here/scripts/install-deps.sh"
options=()
if (( sanitize )); then
  build=${PLOTIX_SANITIZE_BUILD_DIR:-"$here/build-sanitize"}
  # The benchmarks measure speed, which a checking build does not show.
  options=(-DPLOTIX_SANITIZE=ON -DPLOTIX_BENCH=OFF)
  # Every finding ends the test program that made it, with its stack; an
  # allocation too large to be made fails as it does in the plain build.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/testing/leaks.supp:print_suppressions=0}
else
  build=${PLOTIX_BUILD_DIR:-"$here/build"}
  options=(-DPLOTIX_SANITIZE=OFF -DPLOTIX_BENCH=$bench -DPLOTIX_WERROR=ON)
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
if (( sanitize )); then
  cmake --build "$build" -j "$(nproc)"
else
  # -Werror stops a unit that the compiler warns about; a result taken from
  # the compiler cache only repeats its warnings, so they fail the run here.
  log="$build/build-output.log"
  cmake --build "$build" -j "$(nproc)" 2>&1 | tee "$log"
  if grep -q 'warning:' "$log"; then
    echo "The build printed warnings (see $log)." >&2
    exit 1
  fi
fi
export QT_QPA_PLATFORM=offscreen
cd "$build"
# A checked program runs several times slower, and the longest cases (the
# menu sweeps of the program tests) need more than ten minutes then.
timeout=600
if (( sanitize )); then timeout=1800; fi
# A checked io_tests runs its corpus of real files (some 450 imports and
# exports) for well over an hour in one process.
if (( sanitize )); then export PLOTIX_SHUFFLE_TIMEOUT=${PLOTIX_SHUFFLE_TIMEOUT:-10800}; fi
# Each test program once whole, in a shuffled order (a fixed, printed seed),
# so that cases pass in any order; then every case on its own through ctest.
shuffled=0
"$here/scripts/shuffled-tests.sh" "$build" || shuffled=1
ctest --output-on-failure -j "$(nproc)" --timeout "$timeout"
if (( shuffled )); then
  echo "The shuffled whole runs failed (see above)." >&2
  exit 1
fi
