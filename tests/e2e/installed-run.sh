#!/usr/bin/env bash
# End-to-end run of an installed copy under Xvfb, with a window manager (openbox) and a tray
# host (trayer): the build's tree is installed into a temporary prefix (cmake --install) and
# started from there.
#   1. --demo --tray: the program starts with its own demo vendor service, straight into the
#      tray; a second start shows the first copy's window (viewable and active) and ends with
#      code 0, with no second tray icon and no second service;
#   2. the first copy is killed outright: its demo service ends with it, and a new start runs
#      normally, its pane showing the vendor's page through the installed browser module, its
#      start-up configuration fetched by the installed fetch helper (no libcurl in the program);
#      its window is the screenshot installed-window.png;
#   3. the service announces another version: the update warning of an installed copy leads
#      to no Update window and no reset, and the program goes on with its history.
#
#   installed-run.sh BUILD_DIR OUTPUT_DIR
set -euo pipefail

if [ "${1:-}" != "--inside-display" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside-display "$@"
fi
shift
build=$1
out=$2
mkdir -p "$out"
rm -f "$out"/installed-*.png

run_name=installed-run
source "$(dirname "$0")/../support/desktop-run.sh"
prefix="$work/prefix"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
run_logs=("$work"/{first,second,third,update}.log "$work/service.err")
# The demo vendor services this run's copies started.
services() { pgrep -f "^$prefix/lib/tamsel/tamsel-vendor-service" || true; }
at_cleanup() {
    local pid
    for pid in $(services); do kill "$pid" 2>/dev/null || true; done
}

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
[ -x "$prefix/bin/tamsel" ] || fail "the install laid out no bin/tamsel"

start_desktop --tray

# The windows of the program's main window, visible ones only.
visible_main() { xdotool search --onlyvisible --name '^Tamsel' 2>/dev/null || true; }
# Whether there is exactly one tray icon, asked again for up to 5 s: a search ends with nothing
# when a window goes away while it runs, as the browser's passing windows do while it starts.
one_tray_icon() {
    for _ in $(seq 25); do
        [ "$(tray_icons | wc -l)" -eq 1 ] && return 0
        sleep 0.2
    done
    return 1
}

# 1. Into the tray, then a second start.
"$prefix/bin/tamsel" --demo --tray >"$work/first.log" 2>&1 &
first=$!
pids+=("$first")
for _ in $(seq 100); do
    [ -n "$(tray_icons)" ] && break
    kill -0 "$first" 2>/dev/null || fail "the program ended at its start into the tray"
    sleep 0.2
done
one_tray_icon || fail "no tray icon after a start into the tray"
sleep 2
[ -z "$(visible_main)" ] || fail "the window shows after a start into the tray"
[ "$(services | wc -l)" -eq 1 ] || fail "--demo started $(services | wc -l) services"
[ -f "$XDG_DATA_HOME/tamsel/Date.edb" ] || fail "an installed copy keeps no history in $XDG_DATA_HOME/tamsel"
[ ! -e "$prefix/bin/Date.edb" ] || fail "an installed copy wrote its history next to the program"

started=$(date +%s%N)
code=0
"$prefix/bin/tamsel" --demo >"$work/second.log" 2>&1 || code=$?
elapsed=$((($(date +%s%N) - started) / 1000000))
[ "$code" -eq 0 ] || fail "the second start ended with code $code"
echo "installed-run: the second start handed over and ended in $elapsed ms"
main=$(wait_window '^Tamsel') || fail "the second start did not bring the window out of the tray"
for _ in $(seq 25); do
    [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$main" ] && break
    sleep 0.2
done
[ "$(xdotool getactivewindow 2>/dev/null || true)" = "$main" ] ||
    fail "the first copy's window is not the active one after the second start"
one_tray_icon || fail "the second start showed a tray icon of its own, or hid the first's"
[ "$(services | wc -l)" -eq 1 ] || fail "the second start started a service of its own"
kill -0 "$first" 2>/dev/null || fail "the first copy ended"

# 2. The first copy killed outright: the service goes with it, and nothing stops a new start.
service=$(services)
kill -9 "$first"
wait "$first" 2>/dev/null || true
for _ in $(seq 50); do [ -z "$(services)" ] && break; sleep 0.1; done
[ -z "$(services)" ] || fail "the demo vendor service $service outlived its killed program"
ls "$XDG_RUNTIME_DIR"/tamsel-*.socket >/dev/null 2>&1 ||
    fail "the killed copy left no socket behind to take over"
for _ in $(seq 50); do [ -z "$(tray_icons)" ] && break; sleep 0.1; done

"$prefix/bin/tamsel" --demo >"$work/third.log" 2>&1 &
third=$!
pids+=("$third")
main=$(wait_window '^Tamsel') || fail "a new start after the kill did not show its window"
sleep 3  # start-up workers and the web pane
kill -0 "$third" 2>/dev/null || fail "a new start after the kill ended"
# The browser module comes from lib/tamsel/ of the installed tree: the pane shows the page.
! grep -q "no web pages in the panes" "$work/third.log" ||
    fail "the installed copy did not load its browser module"
# The start-up configuration came through lib/tamsel/tamsel-fetch: no request of the program's
# own has loaded libcurl yet.
! grep -q libcurl "/proc/$third/maps" ||
    fail "the installed copy loaded libcurl for its start-up configuration"
import -window "$main" "$work/pane.png"
pane_colours=$(convert "$work/pane.png" -gravity south -crop 730x110+0+5 +repage -format '%k' info:)
[ "$pane_colours" -gt 20 ] || fail "the web pane looks blank ($pane_colours colours)"
import -frame -window "$main" "$out/installed-window.png"
quit_program "$third" "$main" "after the kill"
[ -z "$(services)" ] || fail "the demo vendor service outlived the program"

# 3. An update announced to an installed copy: only the warning, nothing reset or written.
start_service "$prefix/lib/tamsel/tamsel-vendor-service" --port 0 --latest 1.3
history_before=$(md5sum "$XDG_DATA_HOME/tamsel/Date.edb" "$XDG_DATA_HOME/tamsel/Date.edt")
"$prefix/bin/tamsel" --vendor "$vendor" >"$work/update.log" 2>&1 &
updating=$!
pids+=("$updating")
warning=$(wait_window '更新警告') || fail "no update warning for another version"
sleep 0.7
import -window root "$out/installed-update-warning.png"
# Its words are the unit tests' part; here what Return does: with the updater's Yes/No
# warning it would be Yes, resetting the history and opening the Update window.
xdotool windowactivate --sync "$warning" >/dev/null 2>&1 || true
xdotool key Return
for _ in $(seq 10); do
    ! xdotool search --onlyvisible --name '在线更新' >/dev/null 2>&1 || fail "an installed copy opened the Update window"
    sleep 0.2
done
main=$(wait_window '^Tamsel') || fail "the program did not go on after the update warning"
sleep 1
kill -0 "$updating" 2>/dev/null || fail "the program ended after the update warning"
[ ! -e "$prefix/bin/Update" ] || fail "an installed copy wrote Update next to the program"
[ ! -e "$XDG_DATA_HOME/tamsel/Date.edb.bak" ] || fail "an installed copy reset its history"
[ "$(md5sum "$XDG_DATA_HOME/tamsel/Date.edb" "$XDG_DATA_HOME/tamsel/Date.edt")" = "$history_before" ] ||
    fail "the history changed at the update warning"
quit_program "$updating" "$main" "after the update warning"
ls "$out"/installed-*.png
