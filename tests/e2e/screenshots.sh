#!/usr/bin/env bash
# End-to-end run of the real program under Xvfb, with a window manager (openbox) and a tray
# host (trayer), against the demo vendor service, taking screenshots on the way:
#   1. the service answers the program's own version: the main window comes up after the
#      fetch; the run types a demo number, tabs into the history list and back, and Enter
#      queries the typed number; it selects a history entry, queries a demo number (shortcut
#      button, number, Enter), types a courier into the company box, opens every window, minimises into the
#      tray, where half an hour later (the program's clock moved on) the pop-up pane opens,
#      then without the tray into the task bar, and ends through the exit confirmation;
#      the history files then hold the queried number, signed for;
#   2. the service answers --latest 1.3: the update warning, Yes, the Update window,
#      确定(Y), the updater with its progress, and the archive's files in place;
#   3. a first start of the program with only the build's default Config.ini beside it shows
#      the window a new user sees.
#
#   screenshots.sh PROGRAM SEED_TOOL VENDOR_SERVICE OUTPUT_DIR HISTORY_TOOL
#
# The program reads its files from its own directory, so it is copied, with the browser module
# the build puts beside it, into a fresh program directory that SEED_TOOL fills with history
# entries and a Config.ini.
set -euo pipefail

if [ "${1:-}" != "--inside-display" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside-display "$@"
fi
shift
program=$1
seed=$2
service=$3
out=$4
history_tool=$5
faketime=$(dpkg -L libfaketime 2>/dev/null | grep 'libfaketimeMT\.so' | head -1 || true)
[ -n "$faketime" ] || { echo "screenshots: libfaketime is missing" >&2; exit 1; }
mkdir -p "$out"
rm -f "$out"/*.png

run_name=screenshots
source "$(dirname "$0")/../support/desktop-run.sh"
# The program's registry hive (the navigation-click setting) goes there too, not to the user's.
export XDG_CONFIG_HOME="$work/config"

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

browser_module="$(dirname "$program")/tamsel-browser.so"
[ -f "$browser_module" ] || fail "the build put no browser module beside the program"
cp "$program" "$browser_module" "$work/"
"$seed" "$work" || fail "could not prepare the program directory"

start_desktop --tray
tray_host=${pids[-1]}

# 1. The service answers the program's own version.
start_service "$service" --port 0
# The program's clock runs through libfaketime, so that the run can move it on by half an hour
# for the tray's timer (the pop-up pane) instead of waiting for it.
echo "+0" >"$work/clock"
LD_PRELOAD=$faketime FAKETIME_TIMESTAMP_FILE="$work/clock" FAKETIME_NO_CACHE=1 \
    "$work/tamsel" --vendor "$vendor" >"$work/program.log" 2>&1 &
app=$!
pids+=("$app")
main=$(wait_window 'Tamsel') || fail "the main window did not open"
sleep 3  # start-up workers and the web pane

# The web pane shows the vendor's page, in the window that came up first: the browser arrives
# after the window is on the screen and does not make the window anew (a new window id).
[ "$(xdotool search --onlyvisible --name 'Tamsel' 2>/dev/null | head -1)" = "$main" ] ||
    fail "the main window was made anew after it came up"
grep -q "GET /RE100.htm " "$service_log" || fail "the web pane did not ask for the vendor's page"
import -window "$main" "$work/pane.png"
pane_colours=$(convert "$work/pane.png" -gravity south -crop 730x110+0+5 +repage -format '%k' info:)
[ "$pane_colours" -gt 20 ] || fail "the web pane looks blank ($pane_colours colours)"
echo "screenshots: the web pane shows the vendor's page ($pane_colours colours)"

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

# Tab through the window after typing a number: the keyboard reaching the history list makes
# none of its entries current, so the typed number and courier stay, and Enter back in the
# number box queries them, not the first entry's number (368421095512). The shortcut button
# 韵达 (the third, at 132,85 in the form) puts Y-韵达 into the company box.
tab_number=4300000000001
click_at 132 $((menu_height + 85))
click_at 591 $((menu_height + 34))
keys ctrl+a
xdotool type --delay 40 "$tab_number"
# The number box, 查询, the six shortcut buttons: eight Tabs to the history list, and back.
xdotool key --delay 80 Tab Tab Tab Tab Tab Tab Tab Tab
sleep 0.5
shot tabbed-into-list
xdotool key --delay 80 shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab \
    shift+Tab
xdotool key Return
for _ in $(seq 50); do
    "$history_tool" dump "$work" 2>/dev/null | grep "单号: $tab_number" >/dev/null && break
    sleep 0.2
done
grep -q "GET /query?type=yunda&postid=$tab_number&" "$service_log" ||
    fail "the typed number $tab_number was not queried after tabbing into the history list: $(grep 'GET /query' "$service_log")"
grep -q "postid=368421095512" "$service_log" &&
    fail "tabbing into the history list made its first entry the one queried"
"$history_tool" dump "$work" | grep "单号: $tab_number" >/dev/null ||
    fail "the typed number $tab_number was not stored after tabbing into the history list"
echo "screenshots: after tabbing into the history list, Enter queried the typed $tab_number"

# Select the first history entry: its number, company and stored trace show.
click_at 60 "$entry_y"
sleep 1
shot main-window
# The window alone, with its frame, for the documentation.
import -frame -window "$main" "$out/main-window-only.png"

# Query a demo number of the service (tools/vendor-service/README.md): the shortcut button
# 申通 (the sixth, at 112,115 in the form) puts S-申通 into the company box; the
# number replaces the selected entry's in the number box; Enter runs the query.
query_number=268800000001
query_lines=9
query_entry="双击备注(已签收)-$query_number-申通"
# The colours in the trace list below its first three rows (window coordinates): one, the
# background, before this query; the rows' text after it.
trace_rows() {
    convert "$1" -crop 540x90+172+$((menu_height + 45 + 20 + 3 * 18)) +repage -format '%k' info:
}
import -window "$main" "$work/before-query.png"
click_at 132 $((menu_height + 130))
click_at 591 $((menu_height + 34))
keys ctrl+a
xdotool type --delay 40 "$query_number"
xdotool key Return
for _ in $(seq 50); do
    "$history_tool" dump "$work" 2>/dev/null | grep "单号: $query_number" >/dev/null && break
    sleep 0.2
done
shot query
import -frame -window "$main" "$out/query-window-only.png"
import -window "$main" "$work/after-query.png"
awk -v before="$(trace_rows "$work/before-query.png")" \
    -v after="$(trace_rows "$work/after-query.png")" 'BEGIN { exit !(before <= 2 && after > 10) }' ||
    fail "the query's rows do not show in the trace list"

# A courier typed into the company box stays there when the user clicks the number box. The
# box's text is read back as a user would: Shift+Tab from the number box selects all of it,
# Ctrl+C copies it.
click_at $((518 + 60)) $((menu_height + 4 + 10))
xdotool key ctrl+a
xdotool type --delay 80 'shunfeng'
xdotool type --delay 150 '顺丰'
sleep 0.5
shot company-typed
click_at $((518 + 60)) $((menu_height + 25 + 9))
sleep 0.3
xdotool key shift+Tab ctrl+c
sleep 0.3
typed=$(xclip -o -selection clipboard 2>/dev/null || true)
[ "$typed" = "shunfeng顺丰" ] ||
    fail "the company box holds '$typed' after a click elsewhere, not the typed 'shunfeng顺丰'"
echo "screenshots: the company box kept the typed '$typed'"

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

# Half an hour in the tray: the pop-up pane opens in the bottom-right corner with its page. An
# X event wakes the program's event loop, which then finds the moved clock.
popups() {
    xdotool search --onlyvisible --classname 'tamsel' 2>/dev/null | while read -r w; do
        xdotool getwindowgeometry "$w" 2>/dev/null | grep 'Geometry: 301x252' >/dev/null && echo "$w"
    done || true
}
move_clock() {
    echo "$1" >"$work/clock"
    sleep 0.3
    xdotool mousemove 400 300 sleep 0.2 mousemove 420 320
}
move_clock +31m
popup=
for _ in $(seq 50); do
    popup=$(popups | head -1)
    [ -n "$popup" ] && break
    sleep 0.2
done
[ -n "$popup" ] || fail "no pop-up pane half an hour after minimising"
eval "$(xdotool getwindowgeometry --shell "$popup")"
[ "$X" -gt 600 ] && [ "$Y" -gt 400 ] || fail "the pop-up pane is at $X,$Y, not bottom right"
sleep 2  # its page loads
shot popup-pane
move_clock +62m
sleep 1.5
[ "$(popups | wc -l)" -eq 1 ] || fail "a second tick opened a second pop-up pane"
xdotool mousemove --window "$popup" $((284 + 8)) $((1 + 8)) click 1
for _ in $(seq 25); do [ -z "$(popups)" ] && break; sleep 0.2; done
[ -z "$(popups)" ] || fail "the pop-up pane's close button did not close it"

# Back from the tray (double-click on the icon), then end through the confirmation with OK.
tray_icon=$(xdotool search --classname 'tamsel' 2>/dev/null | while read -r w; do
    [ "$w" != "$main" ] && xdotool getwindowgeometry "$w" 2>/dev/null | grep 'Geometry: 2[0-9]x2[0-9]' >/dev/null && echo "$w"
done | head -1 || true)
if [ -n "$tray_icon" ]; then
    xdotool mousemove --window "$tray_icon" 10 10 click --repeat 2 --delay 80 1
fi
main=$(wait_window 'Tamsel') || fail "the main window did not come back from the tray"
sleep 0.5

# The tray goes away: minimising now leaves the window in the task bar, from where it comes
# back. The window manager keeps a desktop for the windows of its task bar only; a window
# hidden as into a tray has none.
kill "$tray_host"
sleep 1.5
xdotool windowminimize "$main"
sleep 1.5
if xdotool search --onlyvisible --name 'Tamsel' >/dev/null 2>&1; then
    fail "the main window did not minimise without a tray"
fi
xdotool get_desktop_for_window "$main" >/dev/null 2>&1 ||
    fail "without a tray the minimised window left the task bar"
xdotool windowactivate "$main" >/dev/null 2>&1 || true
main=$(wait_window 'Tamsel') || fail "without a tray the minimised window did not come back"
sleep 0.5
quit_program "$app" "$main" "after the tray left"
kill "$service_pid" 2>/dev/null || true

# The query's record: its number, company and all of its trace lines, and its entry in the
# history list, signed for.
"$history_tool" check "$work" >/dev/null || fail "the history files are damaged after the run"
dump=$("$history_tool" dump "$work")
record=$(printf '%s\n' "$dump" | awk -v n="单号: $query_number" '
    /^record / { take = 0 } index($0, n) { take = 1 } take')
printf '%s\n' "$record" | grep -xF "  列表项: $query_entry" >/dev/null ||
    fail "no history entry $query_entry after the query: $dump"
printf '%s\n' "$record" | grep -xF "  公司: 申通" >/dev/null || fail "the query stored another company"
[ "$(printf '%s\n' "$record" | grep -c '^    2024-')" -eq "$query_lines" ] ||
    fail "the query stored other than $query_lines trace lines: $record"

# 2. The update path: the service names 1.3 as the latest version and sends the archive
# slowly enough for the progress to be seen.
start_service "$service" --port 0 --latest 1.3 --archive-rate 1500
"$work/tamsel" --vendor "$vendor" >"$work/program.log" 2>&1 &
app=$!
pids+=("$app")
wait_window '更新警告' >/dev/null || fail "no update warning"
shot update-warning
xdotool key Return  # Yes, the default button
wait_window '在线更新' >/dev/null || fail "no Update window after Yes"
shot update-window
[ -f "$work/Date.edb.bak" ] && [ -f "$work/Date.edt.bak" ] ||
    fail "the history was not reset with backups before the Update window"
xdotool key Return  # 确定(Y), the default button
wait_exit "$app" "after 确定(Y) in the Update window"
[ -x "$work/Update" ] || fail "no executable Update next to the program"

wait_window '更新程序' >/dev/null || fail "the updater did not open"
sleep 1.5  # well inside the paced download
shot updater-progress
wait_window '更新完成' >/dev/null || fail "the updater did not finish"
shot updater-done
xdotool key Escape  # No: do not start the program again
wait_gone '更新程序' || fail "the updater did not end"
for file in README.txt VERSION icons/tamsel.png images/contact.gif; do
    [ -f "$work/$file" ] || fail "the update did not put $file in place"
done
ls -a "$work" | grep '^\.tamsel-update' >/dev/null && fail "the updater left its staging folder"
kill "$service_pid" 2>/dev/null || true

# The main window's picture must show something: many colours and real contrast.
colours=$(convert "$out/main-window.png" -format '%k' info:)
deviation=$(convert "$out/main-window.png" -format '%[fx:standard_deviation]' info:)
echo "screenshots: main window with $colours colours, deviation $deviation"
awk -v d="$deviation" -v c="$colours" 'BEGIN { exit !(d > 0.05 && c > 50) }' ||
    fail "the main window's picture looks blank"

# 3. A first start: the program folder holds the program and the default Config.ini that the
# build put beside it, nothing else.
default_config="$(dirname "$program")/Config.ini"
[ -f "$default_config" ] || fail "the build put no default Config.ini beside the program"
first="$work/first"
mkdir -p "$first"
cp "$program" "$browser_module" "$first/"
cp "$default_config" "$first/Config.ini"
start_service "$service" --port 0
"$first/tamsel" --vendor "$vendor" >"$work/program.log" 2>&1 &
app=$!
pids+=("$app")
main=$(wait_window 'Tamsel') || fail "the main window did not open at the first start"
sleep 3
import -frame -window "$main" "$out/first-start.png"
quit_program "$app" "$main" "at the first start"
kill "$service_pid" 2>/dev/null || true
ls "$out"
