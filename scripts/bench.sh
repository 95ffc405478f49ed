#!/usr/bin/env bash
# Builds and runs every benchmark (one release build, with the gui for the start-up benchmark),
# printing Google Benchmark's tables.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build-bench" -DCMAKE_BUILD_TYPE=Release \
  -DTAMSEL_BUILD_TESTS=OFF
for b in "$root"/build-bench/bench/*_bench; do
  echo "== $(basename "$b")"
  "$b" "$@"
done

# The benchmarks of the windows (start-up with and without the web pane), from the same tree.
for b in "$root"/build-bench/bench/gui/*_bench; do
  echo "== $(basename "$b")"
  "$b" "$@"
done
