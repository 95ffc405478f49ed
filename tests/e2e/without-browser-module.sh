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

run_name=without-browser-module
source "$(dirname "$0")/../support/desktop-run.sh"
export XDG_CONFIG_HOME="$work/config"

start_desktop
start_service "$service" --port 0

number=4300000000002  # 韵达, 4 lines
for case in missing text cut-short; do
    dir="$work/$case"
    mkdir -p "$dir"
    cp "$program" "$dir/"
    "$seed" "$dir" || fail "$case: could not prepare the program directory"
    case $case in
        missing) ;;
        text) echo "not a module" >"$dir/tamsel-browser.so" ;;
        cut-short) head -c 8192 "$module" >"$dir/tamsel-browser.so" ;;
    esac
    run_logs=("$dir/program.log")
    : >"$service_log"

    "$dir/tamsel" --vendor "$vendor" >"$dir/program.log" 2>&1 &
    app=$!
    pids+=("$app")
    main=$(wait_window '^Tamsel') || fail "$case: the main window did not open"
    sleep 2  # the start-up workers, and the module's load that fails
    kill -0 "$app" 2>/dev/null || fail "$case: the program ended"
    grep -q "no web pages in the panes" "$dir/program.log" ||
        fail "$case: the program did not say why the panes show no page"
    ! grep -q "GET /RE100.htm " "$service_log" || fail "$case: something asked for the vendor's page"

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
    grep -q "GET /query?type=yunda&postid=$number&" "$service_log" ||
        fail "$case: the query did not reach the vendor"
    "$history_tool" dump "$dir" | grep "单号: $number" >/dev/null || fail "$case: the query was not stored"
    kill -0 "$app" 2>/dev/null || fail "$case: the program ended after the query"
    echo "without-browser-module: $case: the window works and says why the panes are empty"
    kill "$app"
    wait "$app" 2>/dev/null || true
done
