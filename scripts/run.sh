#!/usr/bin/env bash
# Builds the program and starts it on this desktop.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"

app="$root/build/src/app/tamsel"
if [ ! -x "$app" ]; then
  echo "run: the program is not built yet (no main window in this version)."
  exit 0
fi
exec "$app"
