#!/usr/bin/env bash
# Runs the packaged program as an unprivileged user, the way an installed copy runs: the
# package is unpacked into a temporary root (dpkg-deb -x), its folders belong to root, and
# usr/bin/tamsel --demo starts there as the user nobody under Xvfb. The run queries a demo
# number; then the history is in $XDG_DATA_HOME/tamsel (made at this first start with the
# default Config.ini), the history tool finds it there without being told, the installed
# tamsel-query stores a demo trace beside it, and the program's folder is unchanged.
#
#   run-unpacked.sh PACKAGE_DIR OUTPUT_DIR
set -euo pipefail

if [ "${1:-}" != "--inside-display" ]; then
    # -ac: the unprivileged user may use the display that root started.
    exec xvfb-run -a -s "-ac -screen 0 1024x768x24" "$0" --inside-display "$@"
fi
shift
dir=$1
out=$2
mkdir -p "$out"
user=nobody
uid=$(id -u "$user")
gid=$(id -g "$user")

deb=$(ls "$dir"/tamsel_*.deb | head -1)
run_name=run-unpacked
source "$(dirname "$0")/../support/desktop-run.sh"
chmod 755 "$work"

root="$work/root"
dpkg-deb -x "$deb" "$root"
program_dir="$root/usr/bin"
home="$work/home"
mkdir -p "$home"
chown "$uid:$gid" "$home"

# As the user, with a clean environment of an ordinary desktop session.
as_user() {
    setpriv --reuid="$uid" --regid="$gid" --clear-groups \
        env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$home" LANG=C.UTF-8 \
        XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
        "$@"
}
as_user mkdir -m 700 "$home/run"
as_user test ! -w "$program_dir" || fail "the user may write the program's folder"

snapshot() { (cd "$root" && find . -printf '%p %s %m %u %T@\n' | sort); }
before=$(snapshot)

start_desktop

as_user "$program_dir/tamsel" --demo >"$work/program.log" 2>&1 &
app=$!
pids+=("$app")

main=$(wait_window 'Tamsel' 30) || fail "the main window did not open"
sleep 3  # start-up workers and the web pane

data="$home/data/tamsel"
for file in Date.edb Date.edt Config.ini; do
    [ -f "$data/$file" ] || fail "no $file in $data after the first start"
    [ "$(stat -c %U "$data/$file")" = "$user" ] || fail "$data/$file does not belong to $user"
done
[ "$(stat -c %a "$data")" = 700 ] || fail "$data is not private to the user"
cmp -s "$data/Config.ini" "$root/usr/share/tamsel/Config.ini" ||
    fail "the first start's Config.ini is not the installed default"

# A demo number: the shortcut button 申通 (the sixth, at 112,115 in the form below the menu
# bar), the number box, the number, Enter.
menu_height=23
click_at() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
click_at 132 $((menu_height + 130))
click_at 591 $((menu_height + 34))
xdotool key ctrl+a
xdotool type --delay 40 268800000001
xdotool key Return
# Under pipefail a `grep -q` that stops at its match would leave the writer a broken pipe, and the
# pipeline a failure: the greps after a dump read the whole of it.
found=
for _ in $(seq 75); do
    if as_user "$program_dir/tamsel-history" dump 2>/dev/null | grep '单号: 268800000001' >/dev/null; then
        found=yes
        break
    fi
    sleep 0.2
done
[ -n "$found" ] || fail "the query was not stored in $data"
as_user "$program_dir/tamsel-history" dump | grep -x '  列表项: 双击备注(已签收)-268800000001-申通' >/dev/null ||
    fail "the stored entry is not the query's"
sleep 0.5
import -window root "$out/package-run.png"

# The exit confirmation, OK: the program ends, and its demo service with it.
quit_program "$app" "$main" "of the packaged program"
for _ in $(seq 25); do
    pgrep -f "^$root/usr/lib/tamsel/tamsel-vendor-service" >/dev/null || break
    sleep 0.2
done
! pgrep -f "^$root/usr/lib/tamsel/tamsel-vendor-service" >/dev/null ||
    fail "the demo vendor service outlived the program"

# The installed tamsel-query, as the user, against the installed demo service: it prints the
# demo trace and --save stores it in the same data folder, where the history tool finds it.
start_service as_user "$root/usr/lib/tamsel/tamsel-vendor-service" --port 0
as_user "$program_dir/tamsel-query" --vendor "$vendor" --save yt YT5000000001 >"$work/query.out" ||
    fail "tamsel-query ended with code $?"
head -1 "$work/query.out" | grep -q '^2024-04-25 20:43:00  已签收' ||
    fail "tamsel-query printed another trace: $(head -3 "$work/query.out")"
as_user "$program_dir/tamsel-history" dump | grep -x '  列表项: 双击备注(已签收)-YT5000000001-圆通' >/dev/null ||
    fail "tamsel-query --save did not store the trace in $data"
kill "$service_pid"

[ "$(snapshot)" = "$before" ] || {
    diff <(echo "$before") <(snapshot) >&2 || true
    fail "the program's folder changed"
}
echo "run-unpacked: history in $data, the program's folder unchanged"
