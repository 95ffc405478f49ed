#!/usr/bin/env bash
# Builds the program and starts it on this desktop, against the demo vendor service: the
# service starts in the background on a free loopback port, the program is pointed at it with
# --vendor, and the service stops when the program ends. Arguments go to the service, e.g.
# --live for parcels that move on while the program runs (tools/vendor-service/README.md).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"

app="$root/build/src/app/tamsel"
service="$root/build/tools/vendor-service/tamsel-vendor-service"
for program in "$app" "$service"; do
  if [ ! -x "$program" ]; then
    echo "run: the build did not produce $program" >&2
    exit 1
  fi
done

log=$(mktemp -d)
"$service" --port 0 "$@" >"$log/service.out" 2>"$log/service.log" &
service_pid=$!
stop_service() {
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
  rm -rf "$log"
}
trap stop_service EXIT

# The service prints "listening on http://127.0.0.1:PORT" once it accepts connections.
vendor=
for _ in $(seq 100); do
  vendor=$(sed -n 's/^listening on //p' "$log/service.out")
  [ -n "$vendor" ] && break
  kill -0 "$service_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$vendor" ]; then
  echo "run: the demo vendor service did not start" >&2
  cat "$log/service.log" >&2
  exit 1
fi

echo "run: demo vendor service at $vendor"
echo "run: try a demo number, e.g. 申通 268800000001 or 圆通 YT5000000001 (more in tools/vendor-service/README.md)"
grep '^live: ' "$log/service.log" | sed 's/^/run: /' || true
set +e
"$app" --vendor "$vendor"
code=$?
set -e
# An update the program handed over downloads from the service: keep it up until the updater
# has ended.
while pgrep -f "^$(dirname "$app")/Update " >/dev/null 2>&1; do
  sleep 1
done
exit "$code"
