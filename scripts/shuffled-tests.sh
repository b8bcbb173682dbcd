#!/usr/bin/env bash
# Runs every GoogleTest program of a build once whole, its cases in a
# shuffled order, so that a case that passes only after (or only without)
# another one fails here; ctest runs each case in a process of its own,
# which hides such a dependence.
#   scripts/shuffled-tests.sh BUILD_DIR [SEED]
# The seed is printed; the second argument or PLOTIX_SHUFFLE_SEED sets
# another (0 to 99999), else every run takes the same order.
# PLOTIX_SHUFFLE_TIMEOUT bounds each program's run (seconds, 1800 unless set).
set -uo pipefail
build=${1:?usage: $0 BUILD_DIR [SEED]}
seed=${2:-${PLOTIX_SHUFFLE_SEED:-4242}}
jobs=${PLOTIX_SHUFFLE_JOBS:-$(nproc)}
build=$(cd "$build" && pwd)
logs="$build/shuffled-tests"
rm -rf "$logs" && mkdir -p "$logs"
echo "Shuffled whole runs of the test programs, seed $seed (PLOTIX_SHUFFLE_SEED=$seed repeats it)"
# The GoogleTest programs are the ones ctest lists cases of: each with the
# folder and the environment that ctest gives its cases.
mapfile -t programs < <(cd "$build" && ctest --show-only=json-v1 | python3 -c '
import json, sys
seen = {}
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command") or []
    # a case that ctest runs through another program (a virtual X server)
    # keeps the run that ctest gives it
    if not any(a.startswith("--gtest_filter=") for a in command) or command[0] in seen \
            or not command[0].endswith("_tests"):
        continue
    folder, env = ".", []
    for prop in test.get("properties", []):
        if prop["name"] == "WORKING_DIRECTORY":
            folder = prop["value"]
        elif prop["name"] == "ENVIRONMENT":
            env = prop["value"]
    seen[command[0]] = "\t".join([command[0], folder] + env)
print("\n".join(seen.values()))')
if (( ${#programs[@]} == 0 )); then
  echo "no test programs found in $build" >&2
  exit 1
fi
run_one() {
  local line=$1 seed=$2 logs=$3 program folder name
  IFS=$'\t' read -r -a fields <<<"$line"
  program=${fields[0]}
  folder=${fields[1]}
  name=$(basename "$program")
  if (cd "$folder" && env "${fields[@]:2}" timeout "${PLOTIX_SHUFFLE_TIMEOUT:-1800}" "$program" --gtest_shuffle \
        --gtest_random_seed="$seed" >"$logs/$name.log" 2>&1); then
    echo "pass $name"
  else
    echo "FAIL $name (log: $logs/$name.log)"
  fi
}
export -f run_one
results=$(printf '%s\n' "${programs[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seed" "$logs")
echo "$results" | sort
failed=$(echo "$results" | grep -c '^FAIL' || true)
if (( failed > 0 )); then
  for log in $(echo "$results" | awk '/^FAIL/ {print $2}'); do
    echo "---- $log: failed cases"
    grep -E '^\[  FAILED  \]' "$logs/$log.log" | sort -u | head -40
  done
  echo "$failed test program(s) failed in a shuffled whole run (seed $seed)" >&2
  exit 1
fi
