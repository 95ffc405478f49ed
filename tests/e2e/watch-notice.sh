#!/usr/bin/env bash
# End-to-end run of the parcel watch: the real program under Xvfb with a window manager
# (openbox), a tray host (trayer) and a notification daemon (dunst), all on a private session
# bus, against the demo vendor service in its live mode:
#   1. the program starts into the tray (--tray) with a history holding one parcel on the way
#      that was never queried; 全部刷新 from the tray's menu fetches its trace, and the desktop
#      shows the notice of the change (seen as the program's Notify call on the bus, and in
#      the daemon's history), screenshot;
#   2. the pointer rests on the tray icon: the tooltip with the parcels' counts, screenshot;
#   3. with the service stopped (SIGSTOP: its requests hang), 全部刷新 again and 退出 from the
#      tray's menu: the program ends at once, not at the request's 60 s time-out.
#
#   watch-notice.sh PROGRAM SEED_TOOL VENDOR_SERVICE OUTPUT_DIR
#
# The screenshots go to OUTPUT_DIR (watch-notice.png, watch-tooltip.png).
set -euo pipefail

if [ "${1:-}" != "--inside-session" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- "$0" --inside-session "$@"
fi
shift
program=$1
seed=$2
service=$3
out=$4
mkdir -p "$out"
rm -f "$out"/watch-*.png

run_name=watch-notice
source "$(dirname "$0")/../support/desktop-run.sh"
# Everything of the user's goes to the run's own folders.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
    XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
run_logs=("$work/program.log" "$work/service.err")
service_pid=
# A stopped service would not end at the kill.
at_cleanup() { [ -z "$service_pid" ] || kill -CONT "$service_pid" 2>/dev/null; }

# The tray's icon: the program's small window that is not its main window.
tray_icon() { tray_icons | head -1; }

# Opens the tray icon's menu and sends the keys in "$@" to it.
tray_menu() {
    local icon
    icon=$(tray_icon)
    [ -n "$icon" ] || fail "no tray icon"
    xdotool mousemove --window "$icon" 10 10 click 3
    sleep 0.8
    xdotool key "$@"
}

# The tray's menu: 关于(&A), 显示(&X), 全部刷新, 自动刷新, 退出(&E), separators skipped.
refresh_all() { tray_menu Down Down Down Return; }

queries() { grep -c 'GET /query' "$work/service.err" 2>/dev/null || true; }

start_desktop --tray
cat >"$work/dunstrc" <<'EOF'
[global]
    font = WenQuanYi Micro Hei 11
    origin = top-right
    offset = 12x12
    width = 420
    frame_width = 2
    frame_color = "#5577aa"
[urgency_normal]
    background = "#ffffff"
    foreground = "#202020"
    timeout = 0
EOF
dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
pids+=($!)
sleep 1
dbus-monitor "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
    >"$work/notify.log" 2>&1 &
pids+=($!)

# The service: the live mode moves SF1000000002 on every 5 seconds.
start_service "$service" --port 0 --live --live-interval 5

mkdir -p "$work/program"
cp "$program" "$work/program/tamsel"
"$seed" "$work/program" --watched || fail "could not prepare the program directory"
"$work/program/tamsel" --vendor "$vendor" --tray >"$work/program.log" 2>&1 &
app=$!
pids+=("$app")
has_icon() { [ -n "$(tray_icon)" ]; }
wait_for "the tray icon did not show" 150 has_icon
sleep 2  # start-up workers
if xdotool search --onlyvisible --name 'Tamsel' >/dev/null 2>&1; then
    fail "the main window shows after a start into the tray"
fi

# 1. 全部刷新: the parcel's trace comes, and with it the notice.
refresh_all
asked() { [ "$(queries)" -ge 1 ]; }
wait_for "全部刷新 sent no query" 100 asked
notified() { grep -q 'string "顺丰 SF1000000002 妈妈的书"' "$work/notify.log"; }
wait_for "no notice of the change on the bus" 150 notified
grep -q 'string "快递查询小助手"' "$work/notify.log" || fail "the notice is not the program's"
shown() { dunstctl history 2>/dev/null | grep 'SF1000000002' >/dev/null; }
dunstctl count displayed 2>/dev/null | grep '^[1-9]' >/dev/null || shown ||
    fail "the notification daemon shows no notice"

# The parcel moves on (a new line every 5 seconds): the next 全部刷新 brings one more notice,
# of the new newest line.
notices() { grep -c 'string "顺丰 SF1000000002 妈妈的书"' "$work/notify.log" || true; }
first=$(notices)
sleep 6
refresh_all
moved_on() { [ "$(notices)" -gt "$first" ]; }
wait_for "no notice of the parcel's new line" 150 moved_on
sleep 0.5
shot watch-notice

# 2. The tooltip of the tray icon: the pointer rests on it.
icon=$(tray_icon)
xdotool mousemove 500 400
sleep 0.5
xdotool mousemove --window "$icon" 8 8 sleep 0.3 mousemove --window "$icon" 10 10
tooltip() {
    xdotool search --onlyvisible --classname 'tamsel' 2>/dev/null | while read -r w; do
        [ "$w" = "$icon" ] && continue
        xdotool getwindowname "$w" 2>/dev/null | grep 'Tamsel' >/dev/null && continue
        echo "$w"
    done | head -1 || true
}
has_tooltip() { [ -n "$(tooltip)" ]; }
wait_for "no tooltip on the tray icon" 50 has_tooltip
shot watch-tooltip

# 3. Quitting while a request hangs: the service answers nothing any more.
before=$(queries)
kill -STOP "$service_pid"
xdotool mousemove 500 400
refresh_all
sleep 1.5  # the request is on its way and waits
tray_menu e
wait_for "no exit confirmation" 50 xdotool search --onlyvisible --name '询问'
xdotool key Return
ended() { ! kill -0 "$app" 2>/dev/null; }
wait_for "the program still waits for the hanging request 10 s after 退出" 100 ended
code=0
wait "$app" || code=$?
[ "$code" -eq 0 ] || fail "the program ended with code $code"
kill -CONT "$service_pid"
[ "$before" -ge 1 ] || fail "no query before the stop"
echo "watch-notice: notice, tooltip and a quick end; screenshots in $out"
