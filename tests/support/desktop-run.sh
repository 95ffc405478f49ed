# The common part of the runs of the real program on a private X display (the end-to-end and
# package runs), sourced by each of them after it has set `run_name`, the prefix of its
# messages. It gives:
#   work        a fresh folder, removed at the end together with every process in `pids`
#               (and whatever the run's own `at_cleanup` function, if any, ends first);
#   run_logs    the logs whose last lines a failure shows (default: $work/program.log);
#   fail, wait_for, wait_window, wait_gone, wait_exit, quit_program, start_desktop,
#   start_service, tray_icons, shot: see each below.
# Under pipefail a `grep -q` that stops at its match would leave the writer of a pipe a broken
# pipe, failing a check that held: the greps after a pipe here read the whole of it.

export LANG=C.UTF-8 LC_ALL=C.UTF-8
work=$(mktemp -d)
pids=()
run_logs=("$work/program.log")

cleanup() {
    if declare -F at_cleanup >/dev/null; then at_cleanup || true; fi
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Says "$run_name: $*" and the last lines of each log in run_logs that exists; ends the run.
fail() {
    echo "$run_name: $*" >&2
    local log
    for log in "${run_logs[@]}"; do
        [ -f "$log" ] && sed "s|^|  $(basename "$log"): |" "$log" | tail -20 >&2
    done
    exit 1
}

# Waits up to $2 tenths of a second for the command in "${@:3}" to succeed; fails with $1.
wait_for() {
    local what=$1 tenths=$2
    shift 2
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$what"
}

# Waits up to $2 seconds (20 unless given) for a visible window whose title matches $1; prints
# its id.
wait_window() {
    local id
    for _ in $(seq $((${2:-20} * 5))); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.2
    done
    return 1
}

# Waits up to 10 s until no visible window's title matches $1.
wait_gone() {
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.2
    done
    return 1
}

# Waits up to 10 s for the process $1 to end with code 0 ("$2" says after what).
wait_exit() {
    local pid=$1 code=0
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    ! kill -0 "$pid" 2>/dev/null || fail "the program did not end $2"
    wait "$pid" || code=$?
    [ "$code" -eq 0 ] || fail "the program ended with code $code $2"
}

# Ends the program $1 through 退出 in the menu of its main window $2 and OK on the exit
# confirmation ("$3" says when).
quit_program() {
    xdotool windowactivate --sync "$2" >/dev/null 2>&1 || true
    sleep 0.3
    xdotool key alt+a e
    wait_window '询问' >/dev/null || fail "no exit confirmation $3"
    xdotool key Return
    wait_exit "$1" "after OK on the exit confirmation $3"
}

# A window manager (openbox), and with --tray a tray host (trayer) at the bottom right.
start_desktop() {
    openbox >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
    if [ "${1:-}" = "--tray" ]; then
        trayer --edge bottom --align right --widthtype request --height 28 --SetDockType true \
            --transparent false >/dev/null 2>&1 &
        pids+=($!)
        sleep 1
    fi
}

# Starts the vendor service, the command in "$@" (with --port 0 among its options), which
# prints "listening on URL" as its first line: its output goes to $work/$name.out and its
# error output, a line per request as it arrived, to $work/$name.err, with $name "service"
# unless `service_name` says otherwise. Sets vendor (its address), service_pid and service_log
# (the .err file).
start_service() {
    local name=${service_name:-service}
    : >"$work/$name.out"
    "$@" >"$work/$name.out" 2>"$work/$name.err" &
    service_pid=$!
    pids+=("$service_pid")
    service_log="$work/$name.err"
    vendor=
    for _ in $(seq 100); do
        vendor=$(sed -n 's/^listening on \(http:[^ ]*\).*/\1/p' "$work/$name.out" | head -1)
        [ -n "$vendor" ] && return 0
        kill -0 "$service_pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "the vendor service did not start: $(cat "$work/$name.out" "$work/$name.err")"
}

# The program's icons in the tray host: its small windows of the class tamsel.
tray_icons() {
    xdotool search --classname 'tamsel' 2>/dev/null | while read -r w; do
        xdotool getwindowgeometry "$w" 2>/dev/null | grep 'Geometry: 2[0-9]x2[0-9]' >/dev/null &&
            echo "$w"
    done || true
}

# A screenshot of the whole screen as $out/$1.png, once the windows have finished painting.
shot() {
    sleep 0.7
    import -window root "$out/$1.png"
}
