#!/usr/bin/env bash
# Checks the Debian package that CPack built: lintian finds no error, the desktop file and the
# software-centre metadata pass their validators, and the package holds the installed tree
# with its icons, manual pages and dependencies.
#
#   check-package.sh PACKAGE_DIR VERSION
set -euo pipefail
dir=$1
version=$2
id=example.tamsel.Tamsel

fail() {
    echo "check-package: $*" >&2
    exit 1
}

deb=$(ls "$dir"/tamsel_"$version"_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no tamsel_${version}_*.deb in $dir"
echo "== $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

echo "== lintian"
lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"

echo "== desktop-file-validate"
desktop-file-validate "$tree/usr/share/applications/$id.desktop" ||
    fail "the desktop file does not validate"
grep -qx "Icon=$id" "$tree/usr/share/applications/$id.desktop" ||
    fail "the desktop file names another icon"

echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net --explain "$tree/usr/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo does not validate"
grep -q "<release version=\"$version\"" "$tree/usr/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo's releases do not name version $version"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
    "$tree/usr/share/metainfo/$id.metainfo.xml" || fail "the metainfo launches another desktop file"

echo "== contents"
for file in usr/bin/tamsel usr/bin/tamsel-history usr/bin/tamsel-query \
    usr/lib/tamsel/tamsel-vendor-service usr/lib/tamsel/tamsel-fetch; do
    [ -x "$tree/$file" ] || fail "no executable $file"
done
[ -f "$tree/usr/lib/tamsel/tamsel-browser.so" ] || fail "no browser module usr/lib/tamsel/tamsel-browser.so"
for file in usr/share/tamsel/Config.ini \
    usr/share/tamsel/vendor-service/{parcels.json,RE100.htm,mama.htm,336_280.htm,TamselExpress.zip} \
    usr/share/man/man1/tamsel.1.gz usr/share/man/man1/tamsel-history.1.gz \
    usr/share/man/man1/tamsel-query.1.gz \
    usr/share/doc/tamsel/copyright usr/share/doc/tamsel/changelog.gz \
    "usr/share/icons/hicolor/scalable/apps/$id.svg"; do
    [ -f "$tree/$file" ] || fail "no $file"
done
for size in 16 22 24 32 48 64 128 256; do
    icon="$tree/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -f "$icon" ] || fail "no ${size}x${size} icon"
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] ||
        fail "the ${size}x${size} icon is $(identify -format '%wx%h' "$icon")"
done
# The scalable icon is a drawing, not a picture wrapped in SVG.
svg="$tree/usr/share/icons/hicolor/scalable/apps/$id.svg"
grep -q '<polygon' "$svg" && ! grep -q '<image' "$svg" || fail "the scalable icon is no drawing"
# The installed Config.ini is the build's default, byte for byte.
cmp -s "$tree/usr/share/tamsel/Config.ini" "$(dirname "$0")/../../resources/Config.ini" ||
    fail "the installed Config.ini is not the default"
# Nothing outside /usr.
outside=$(cd "$tree" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "files outside /usr: $outside"

echo "== dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6widgets6 libqt6webenginewidgets6 libcurl4 libicu72 libpcre2-16-0 \
    libqt6webenginecore6-bin; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library"
done
echo "check-package: the package is sound"
