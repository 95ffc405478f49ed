#!/usr/bin/env bash
# Builds the program and starts it on this desktop.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"

app="$root/build/src/app/tamsel"
if [ ! -x "$app" ]; then
  echo "run: the build did not produce $app" >&2
  exit 1
fi
exec "$app"
