#!/usr/bin/env bash
# A copy of the program whose browser module is missing, or is no module at all (a text file,
# a module cut short): the window comes up and stays, the program says on its error output why
# the panes show no page, the pane says so too, and a query still goes to the vendor and into
# the history.
#
#   without-browser-module.sh PROGRAM SEED_TOOL VENDOR_SERVICE HISTORY_TOOL
set -euo pipefail

if [ "${1:-}" != "--inside-display" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside-display "$@"
fi
shift
program=$1
seed=$2
service=$3
history_tool=$4
module="$(dirname "$program")/tamsel-browser.so"
[ -f "$module" ] || { echo "without-browser-module: no module beside $program" >&2; exit 1; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/config"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "without-browser-module: $case: $*" >&2
    [ -f "$dir/program.log" ] && sed 's/^/  program: /' "$dir/program.log" | tail -20 >&2
    exit 1
}

openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

"$service" --port 0 >"$work/service.out" 2>"$work/service.log" &
pids+=($!)
vendor=
for _ in $(seq 100); do
    vendor=$(sed -n 's/^listening on //p' "$work/service.out")
    [ -n "$vendor" ] && break
    sleep 0.1
done
[ -n "$vendor" ] || { echo "without-browser-module: the vendor service did not start" >&2; exit 1; }

number=4300000000002  # 韵达, 4 lines
for case in missing text cut-short; do
    dir="$work/$case"
    mkdir -p "$dir"
    cp "$program" "$dir/"
    "$seed" "$dir" || fail "could not prepare the program directory"
    case $case in
        missing) ;;
        text) echo "not a module" >"$dir/tamsel-browser.so" ;;
        cut-short) head -c 8192 "$module" >"$dir/tamsel-browser.so" ;;
    esac
    : >"$work/service.log"

    "$dir/tamsel" --vendor "$vendor" >"$dir/program.log" 2>&1 &
    app=$!
    pids+=("$app")
    main=
    for _ in $(seq 100); do
        main=$(xdotool search --onlyvisible --name '^Tamsel' 2>/dev/null | head -1 || true)
        [ -n "$main" ] && break
        sleep 0.2
    done
    [ -n "$main" ] || fail "the main window did not open"
    sleep 2  # the start-up workers, and the module's load that fails
    kill -0 "$app" 2>/dev/null || fail "the program ended"
    grep -q "no web pages in the panes" "$dir/program.log" ||
        fail "the program did not say why the panes show no page"
    ! grep -q "GET /RE100.htm " "$work/service.log" || fail "something asked for the vendor's page"

    # 韵达 from its shortcut button (the third, at 132,85 of the form, below a 23-pixel menu
    # bar), the number, Enter.
    xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
    sleep 0.3
    xdotool mousemove --window "$main" 132 $((23 + 85)) click 1
    xdotool mousemove --window "$main" 591 $((23 + 34)) click 1
    xdotool key ctrl+a
    xdotool type --delay 40 "$number"
    xdotool key Return
    for _ in $(seq 50); do
        "$history_tool" dump "$dir" 2>/dev/null | grep "单号: $number" >/dev/null && break
        sleep 0.2
    done
    grep -q "GET /query?type=yunda&postid=$number&" "$work/service.log" ||
        fail "the query did not reach the vendor"
    "$history_tool" dump "$dir" | grep "单号: $number" >/dev/null || fail "the query was not stored"
    kill -0 "$app" 2>/dev/null || fail "the program ended after the query"
    echo "without-browser-module: $case: the window works and says why the panes are empty"
    kill "$app"
    wait "$app" 2>/dev/null || true
done
