#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine with its
# dependencies, runs the installed app's self-test and removes it again.
# Runs only as root (as in CI); elsewhere it is skipped (exit 77).
# Usage: deb_test.sh BUILD_DIR
set -euo pipefail
build=$1
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installing a package needs root"
    exit 77
fi
# One package test at a time on this machine: another build's run (another
# checkout, another build folder) installs and removes the same package.
if [ -z "${TARNBECK_DEB_TEST_LOCKED:-}" ]; then
    TARNBECK_DEB_TEST_LOCKED=1 exec flock -o -w 1200 /var/lock/tarnbeck-deb-test.lock bash "$0" "$@"
fi
if dpkg-query -W -f='${Status}' tarnbeck 2>/dev/null | grep -q 'install ok installed'; then
    echo "FAIL: a tarnbeck package is already installed; refusing to replace it" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"; DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 remove -y -qq tarnbeck >/dev/null 2>&1 || true' EXIT

(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/tarnbeck_*.deb)
dpkg-deb -f "$deb" Depends
# Each Wayland desktop's portal back end, so the screen can be captured there.
dpkg-deb -f "$deb" Recommends | grep -q 'xdg-desktop-portal-gnome | xdg-desktop-portal-kde | xdg-desktop-portal-wlr' ||
    { echo "FAIL: the package does not recommend the desktops' portal back ends" >&2; exit 1; }
for p in hunspell-en-gb hunspell-en-ca hunspell-en-au; do
    dpkg-deb -f "$deb" Suggests | grep -qw "$p" || { echo "FAIL: the package does not suggest $p" >&2; exit 1; }
done
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$deb" >/dev/null
for f in /usr/bin/tarnbeck /usr/bin/tarnbeck-cli /usr/share/applications/com.korvane.Tarnbeck.desktop \
         /usr/share/metainfo/com.korvane.Tarnbeck.metainfo.xml \
         /usr/share/icons/hicolor/256x256/apps/com.korvane.Tarnbeck.png; do
    [ -e "$f" ] || { echo "FAIL: the package did not install $f" >&2; exit 1; }
done
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u TESSERACT_CMD \
    /usr/bin/tarnbeck --selftest result.txt)
[ "$(head -n 1 "$work/result.txt")" = PASS ]
echo "package test passed"
