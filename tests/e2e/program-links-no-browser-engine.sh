#!/usr/bin/env bash
# The program does not link the browser engine (Qt WebEngine, and the Qt Quick it draws with):
# loading it took longer than showing the whole window, so the browser module beside the
# program brings it in once the window is shown. The module does link it.
#
#   program-links-no-browser-engine.sh PROGRAM BROWSER_MODULE
set -euo pipefail
program=$1
module=$2
engine='libQt6(WebEngine|Quick|Qml)'

linked=$(ldd "$program")
if grep -E "$engine" <<<"$linked"; then
    echo "program-links-no-browser-engine: $program loads the browser engine before its window" >&2
    exit 1
fi
ldd "$module" | grep 'libQt6WebEngineWidgets' >/dev/null || {
    echo "program-links-no-browser-engine: $module does not link the browser engine" >&2
    exit 1
}
echo "program-links-no-browser-engine: $(grep -c '=>' <<<"$linked") libraries, no browser engine"
