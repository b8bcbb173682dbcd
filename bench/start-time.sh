#!/usr/bin/env bash
# Times the program's start to its main window: with a fresh, empty home
# folder each run (the first start), and again with the home that the first
# start left (a later start). Prints the median of each, in wall-clock
# seconds and in the program's CPU seconds (user + system, all threads) up
# to its main window; the CPU figure moves less on a busy machine.
#
#   DISPLAY=:N bench/start-time.sh [runs] [program]
#
# The display must have a window manager (Xvfb with openbox will do); the
# main window counts as there once it is mapped with its title. The program
# is then ended through File > Exit and must return 0. Needs xdotool.
set -euo pipefail

runs=${1:-5}
program=${2:-$(dirname "$0")/../build/bin/plotix}
[[ -n "${DISPLAY:-}" ]] || { echo "start-time.sh: set DISPLAY to an X display with a window manager" >&2; exit 2; }
[[ -x "$program" ]] || { echo "start-time.sh: no program at $program" >&2; exit 2; }
command -v xdotool >/dev/null || { echo "start-time.sh: xdotool is missing" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/start-time.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
running=

# Reports a failed start, ending the program if it still runs.
fail() {
    echo "start-time.sh: $1" >&2
    cat "$scratch/out.txt" >&2
    [[ -n "$running" ]] && kill "$running" 2>/dev/null
    exit 1
}

now() { date +%s.%N; }
# Seconds from $1 to now.
since() { awk -v from="$1" -v to="$(now)" 'BEGIN {print to - from}'; }

# The visible main window: its title starts with the product name and a dash
# (the splash and Qt's helper windows have other titles).
main_window() { xdotool search --onlyvisible --name '^Plotix - ' 2>/dev/null | head -n 1; }

# CPU seconds of a running process, all threads.
cpu_seconds() { awk -v tck="$(getconf CLK_TCK)" '{print ($14 + $15) / tck}' "/proc/$1/stat"; }

# Starts the program with the home folder $1, waits for its main window,
# prints the wall-clock and CPU seconds it took, and ends the program
# through File > Exit.
start_once() {
    local home=$1 start window="" waited cpu
    mkdir -p "$home/run" && chmod 700 "$home/run"
    start=$(now)
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
        XDG_RUNTIME_DIR=$home/run "$program" >"$scratch/out.txt" 2>&1 &
    running=$!
    while [[ -z "$window" ]]; do
        kill -0 "$running" 2>/dev/null || { running=; fail "the program ended before its main window showed"; }
        awk -v s="$(since "$start")" 'BEGIN {exit !(s > 60)}' && fail "no main window after 60 s"
        window=$(main_window)
        [[ -n "$window" ]] || sleep 0.01
    done
    waited=$(since "$start")
    cpu=$(cpu_seconds "$running")
    # a key press first only removes the splash; then File > Exit
    xdotool windowactivate --sync "$window" key --clearmodifiers Escape 2>/dev/null || true
    sleep 0.2
    xdotool key --clearmodifiers alt+f
    sleep 0.2
    xdotool key --clearmodifiers x
    local code=0 waiting=0
    while kill -0 "$running" 2>/dev/null && ((waiting++ < 300)); do sleep 0.1; done
    kill -0 "$running" 2>/dev/null && fail "File > Exit did not end the program"
    wait "$running" || code=$?
    running=
    [[ $code -eq 0 ]] || fail "the program returned $code"
    printf '%.3f %.2f\n' "$waited" "$cpu"
}

# The median of the numbers in column $1 of standard input.
median() { cut -d ' ' -f "$1" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

: >"$scratch/first.txt"
: >"$scratch/later.txt"
for ((i = 1; i <= runs; ++i)); do
    home="$scratch/home$i"
    first=$(start_once "$home")
    later=$(start_once "$home")
    echo "$first" >>"$scratch/first.txt"
    echo "$later" >>"$scratch/later.txt"
    echo "run $i: first start ${first% *} s (CPU ${first#* } s), later start ${later% *} s (CPU ${later#* } s)"
    rm -rf "$home"
done
echo "median of $runs: first start (fresh home) $(median 1 <"$scratch/first.txt") s" \
    "(CPU $(median 2 <"$scratch/first.txt") s), later start $(median 1 <"$scratch/later.txt") s" \
    "(CPU $(median 2 <"$scratch/later.txt") s)"
