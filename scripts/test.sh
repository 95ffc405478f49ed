#!/usr/bin/env bash
# Builds everything and runs every test: all CTest labels (unit, net, ui, e2e, and package: the
# Debian package built from the tree, checked and run), the core tests under AddressSanitizer
# and UBSan, and a short run of every fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc)

echo "== formatting"
"$root/scripts/format.sh" --check

echo "== build and all test labels"
"$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"

echo "== core tests under ASan and UBSan"
"$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTAMSEL_SANITIZE=ON \
  -DTAMSEL_BUILD_GUI=OFF -DTAMSEL_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$root/tests/lsan.supp":print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs" -L "unit|net"

echo "== fuzz targets, a short run each"
CC=clang CXX=clang++ "$root/scripts/build.sh" "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAMSEL_BUILD_FUZZ=ON -DTAMSEL_BUILD_GUI=OFF -DTAMSEL_BUILD_TESTS=OFF -DTAMSEL_BUILD_BENCH=OFF
ctest --test-dir "$root/build-fuzz" --output-on-failure -j"$jobs" -L fuzz
