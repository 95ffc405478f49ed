#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need. Idempotent: only
# missing packages are installed. Works as root and through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-webengine-dev qt6-translations-l10n
  libcurl4-openssl-dev libssl-dev libpcre2-dev libicu-dev libcpp-httplib-dev libsqlite3-dev
  nlohmann-json3-dev
  libbenchmark-dev googletest libgtest-dev libgmock-dev libzip-dev zlib1g-dev libx11-dev
  libfontconfig-dev
  xvfb xauth libfaketime fonts-wqy-microhei trayer xdotool xclip imagemagick openbox
  dbus-daemon dbus-bin dunst
  clang clang-format libclang-rt-14-dev
  dpkg-dev lintian desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "install-deps: missing packages (${missing[*]}) and neither root nor sudo" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
