#!/usr/bin/env bash
# End-to-end run of the real program under Xvfb, with a window manager (openbox) and a tray
# host (trayer): it selects a history entry, opens every window, minimises into the tray and
# ends through the exit confirmation, taking screenshots on the way.
#
#   screenshots.sh PROGRAM SEED_TOOL OUTPUT_DIR
#
# The program reads its files from its own directory, so it is copied into a fresh program
# directory that SEED_TOOL fills with history entries and a Config.ini.
set -euo pipefail

if [ "${1:-}" != "--inside-display" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside-display "$@"
fi
shift
program=$1
seed=$2
out=$3
mkdir -p "$out"
rm -f "$out"/*.png

export LANG=C.UTF-8 LC_ALL=C.UTF-8
work=$(mktemp -d)
# The program's registry hive (the navigation-click setting) goes there too, not to the user's.
export XDG_CONFIG_HOME="$work/config"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "screenshots: $*" >&2
    [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" | tail -20 >&2
    exit 1
}

# Waits until a visible window whose title matches $1 exists; prints its id.
wait_window() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.2
    done
    return 1
}

wait_gone() {
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.2
    done
    return 1
}

shot() {
    sleep 0.7  # let the window finish painting
    import -window root "$out/$1.png"
}

# Opens a window with the keys or clicks in "$@", screenshots it as $2 and closes it with Escape.
dialog_shot() {
    local title=$1 name=$2
    shift 2
    "$@"
    wait_window "$title" >/dev/null || fail "the window $title did not open"
    shot "$name"
    xdotool key Escape
    wait_gone "$title" || fail "the window $title did not close"
}

cp "$program" "$work/tamsel"
"$seed" "$work" || fail "could not prepare the program directory"

openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
trayer --edge bottom --align right --widthtype request --height 28 --SetDockType true \
    --transparent false >/dev/null 2>&1 &
pids+=($!)
sleep 1

"$work/tamsel" >"$work/program.log" 2>&1 &
app=$!
pids+=("$app")
main=$(wait_window 'Tamsel') || fail "the main window did not open"
sleep 3  # start-up workers and the web pane

# The client area of the main window: a menu bar, then the form at its design coordinates.
menu_height=23  # the menu bar of this style and font
entry_y=$((menu_height + 159 + 9))
click_at() { xdotool mousemove --window "$main" "$1" "$2" click "${3:-1}"; }
# Keys to the main window: activated first, so the keys reach its menu bar.
keys() {
    xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
    sleep 0.3
    xdotool key "$@"
}

# Select the first history entry: its number, company and stored trace show.
click_at 60 "$entry_y"
sleep 1
shot main-window
# The window alone, with its frame, for the documentation.
import -frame -window "$main" "$out/main-window-only.png"

# The toolbar's second index, "添加单号".
dialog_shot '增加窗口' add-number-dialog click_at 26 $((menu_height + 22))
dialog_shot '添加备注' remark-dialog \
    xdotool mousemove --window "$main" 60 "$entry_y" click --repeat 2 --delay 120 1
dialog_shot '常用配置' settings-dialog keys alt+s c
dialog_shot '关于程序' about-dialog keys alt+h a
dialog_shot '询问' exit-confirmation keys alt+a e
kill -0 "$app" 2>/dev/null || fail "Cancel on the exit confirmation ended the program"

# Minimise: the window goes to the tray and the balloon shows.
xdotool windowminimize "$main"
sleep 1.5
shot tray-balloon
if xdotool search --onlyvisible --name 'Tamsel' >/dev/null 2>&1; then
    fail "the main window is still visible after minimising"
fi

# Back from the tray (double-click on the icon), then end through the confirmation with OK.
tray_icon=$(xdotool search --classname 'tamsel' 2>/dev/null | while read -r w; do
    [ "$w" != "$main" ] && xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 2[0-9]x2[0-9]' && echo "$w"
done | head -1 || true)
if [ -n "$tray_icon" ]; then
    xdotool mousemove --window "$tray_icon" 10 10 click --repeat 2 --delay 80 1
fi
main=$(wait_window 'Tamsel') || fail "the main window did not come back from the tray"
sleep 0.5
keys alt+a e
wait_window '询问' >/dev/null || fail "no exit confirmation"
xdotool key Return
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$app" 2>/dev/null; then
    fail "OK on the exit confirmation did not end the program"
fi
set +e
wait "$app"
code=$?
set -e
[ "$code" -eq 0 ] || fail "the program ended with code $code"

# The main window's picture must show something: many colours and real contrast.
colours=$(convert "$out/main-window.png" -format '%k' info:)
deviation=$(convert "$out/main-window.png" -format '%[fx:standard_deviation]' info:)
echo "screenshots: main window with $colours colours, deviation $deviation"
awk -v d="$deviation" -v c="$colours" 'BEGIN { exit !(d > 0.05 && c > 50) }' ||
    fail "the main window's picture looks blank"
ls "$out"
