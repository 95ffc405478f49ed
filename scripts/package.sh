#!/usr/bin/env bash
# Builds the Debian package: a release build of the program in build-package/, then CPack,
# which leaves build-package/tamsel_<version>_<architecture>.deb. Install it with
#   sudo apt install ./build-package/tamsel_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build-package" -DCMAKE_BUILD_TYPE=Release \
  -DTAMSEL_BUILD_TESTS=OFF -DTAMSEL_BUILD_BENCH=OFF
(cd "$root/build-package" && cpack -G DEB >/dev/null)
ls "$root"/build-package/tamsel_*.deb
