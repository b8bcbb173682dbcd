#!/bin/bash
# Takes the pictures of the user's guide (guide/pictures/) from the running
# program: starts build/bin/plotix on a display of its own (Xvfb with
# openbox), with a home folder of its own, opens each window through the
# menus as a user would (xdotool) and keeps the window alone, cropped to
# it and reduced to a small PNG (ImageMagick).
#
#   scripts/guide-screenshots.sh                 every picture, into guide/pictures/
#   scripts/guide-screenshots.sh --one FOLDER    only the main window, into FOLDER
#
# PLOTIX_PROGRAM names another program than build/bin/plotix.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=${PLOTIX_PROGRAM:-$root/build/bin/plotix}
out=$root/guide/pictures
one=0
case "${1:-}" in
"") ;;
--one)
    [ $# -eq 2 ] || { echo "usage: $0 [--one FOLDER]" >&2; exit 2; }
    one=1
    out=$2
    ;;
*) echo "usage: $0 [--one FOLDER]" >&2; exit 2 ;;
esac
for tool in Xvfb openbox xdotool import convert; do
    command -v "$tool" > /dev/null || { echo "$0: $tool is missing (deps/debian-packages.txt)" >&2; exit 1; }
done
[ -x "$program" ] || { echo "$0: no program $program (build the plotix target)" >&2; exit 1; }
mkdir -p "$out"

work=$(mktemp -d)
pids=()
finish() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2> /dev/null || true; done
    wait 2> /dev/null || true
    rm -rf "$work"
}
trap finish EXIT

# A display that no one else uses: Xvfb picks the number and tells it.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "$0: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")
openbox > "$work/openbox.log" 2>&1 &
pids+=($!)

# The program's own settings and data, fresh for every run.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# The id of the visible window whose title matches, once it shows (20 s at most).
window() {
    local id
    for _ in $(seq 200); do
        id=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | tail -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    echo "$0: no window \"$1\" came up" >&2
    return 1
}

# The window, alone and cropped to it, as a small PNG of the guide.
shoot() {
    local name=$1 id=$2
    sleep 0.7
    import -window "$id" "$work/$name.png"
    convert "$work/$name.png" -colors 128 -define png:compression-level=9 "PNG8:$out/$name.png"
    echo "$out/$name.png"
}

# Keys to the window that has the focus, one chord at a time.
keys() {
    for chord in "$@"; do
        xdotool key --clearmodifiers "$chord"
        sleep 0.3
    done
}

# A scan of a small map for the import and the image windows.
convert -size 900x700 xc:'#f4efe1' -stroke '#99bbbb' -strokewidth 1 \
    -draw "line 100,0 100,700" -draw "line 300,0 300,700" -draw "line 500,0 500,700" -draw "line 700,0 700,700" \
    -draw "line 0,100 900,100" -draw "line 0,300 900,300" -draw "line 0,500 900,500" \
    -stroke '#3060c0' -strokewidth 4 -fill none -draw "path 'M 0,620 C 200,560 300,650 450,520 S 700,380 900,420'" \
    -stroke '#a03020' -strokewidth 3 -draw "polyline 50,80 220,190 380,230 560,180 760,260 880,240" \
    -stroke '#406020' -strokewidth 2 -fill '#cfe3b0' -draw "polygon 560,420 690,380 760,470 700,560 590,540" \
    -stroke black -strokewidth 2 -draw "line 90,100 110,100" -draw "line 100,90 100,110" \
    -draw "line 690,500 710,500" -draw "line 700,490 700,510" \
    "$work/scan.png"

"$program" > "$work/plotix.log" 2>&1 &
pids+=($!)
main=$(window '^Plotix - ')
# the splash goes at the first key
sleep 2
xdotool windowactivate --sync "$main" 2> /dev/null || true
keys Escape
if [ "$one" -eq 1 ]; then
    shoot main-window "$main"
    exit 0
fi

# A window of a menu item: the menu's key, then the items' keys.
menu() {
    xdotool windowactivate --sync "$main" 2> /dev/null || true
    keys "$@"
}
# The window that came up, shot, then closed with Escape.
shoot_and_close() {
    local id
    id=$(window "$2")
    shoot "$1" "$id"
    xdotool windowactivate --sync "$id" 2> /dev/null || true
    keys Escape
}

menu alt+m j
shoot_and_close project-limits '^Project Limits and Scale$'
menu alt+d j
id=$(window '^Project Settings$')
shoot project-settings "$id"
keys ctrl+Tab
shoot tolerance-settings "$id"
keys Escape
# Map > Set Default Projection (of the empty project: no key of its own)
menu alt+m Down Down Return
shoot_and_close assign-coordinate-system '^Assign Coordinate System$'
menu alt+m a t
shoot_and_close data-attributes '^Data Attributes$'

# File > Import of the scan: its registration, then the main window with it
menu ctrl+i
window '^Import$' > /dev/null
xdotool type --delay 10 "$work/scan.png"
keys Return
id=$(window '^Image Registration and Warping$')
shoot image-registration "$id"
keys Return
sleep 2
shoot main-window "$main"
menu alt+m c
shoot_and_close coordinate-conversion '^Coordinate Conversion$'

# the scan selected: Image > Vectorize Image...
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --window "$main" $((WIDTH / 2 + 120)) $((HEIGHT / 2 - 20)) click 1
sleep 0.5
menu alt+i v
shoot_and_close vectorize-image '^Vectorize Image$'

# File > Export... of the drawing as a GeoTIFF: its options sheet
menu ctrl+e
window '^Export' > /dev/null
xdotool type --delay 10 "$work/map.tif"
keys Return
shoot_and_close export-options 'Export Options'

# The error-report program with a report of one file: its details
crash_sender=$(dirname "$program")/VTCrashu
if [ -x "$crash_sender" ]; then
    echo "The program's log of the session." > "$work/Plotix.log"
    "$crash_sender" "$work/Plotix.log" /URL=http://127.0.0.1:9/ /PRODUCT=Plotix /VERSION=5.11 \
        > "$work/vtcrash.log" 2>&1 &
    pids+=($!)
    id=$(window '^Vantrel Software Error Report$')
    xdotool windowactivate --sync "$id" 2> /dev/null || true
    keys alt+v
    sleep 1
    shoot crash-report-details "$(xdotool getactivewindow)"
else
    echo "$0: no $crash_sender: crash-report-details.png stays as it is" >&2
fi
