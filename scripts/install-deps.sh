#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# only those that are missing. Usage: install-deps.sh [run|test]
set -euo pipefail

mode=${1:-test}

build_pkgs=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-qpa-plugins libgl-dev
    libicu-dev libhunspell-dev hunspell-en-us
    libxcb1-dev libxcb-keysyms1-dev
    tesseract-ocr tesseract-ocr-eng
    fonts-dejavu-core fonts-liberation2 fonts-urw-base35
    qt6-wayland
)
test_pkgs=(
    xvfb xdotool xclip x11-utils x11-xserver-utils imagemagick openbox
    g++-mingw-w64-x86-64 appstream desktop-file-utils file dpkg-dev
    sway xwayland foot grim wtype wl-clipboard jq dbus dbus-bin libglib2.0-bin libwayland-dev x11-xkb-utils
    pipewire wireplumber xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk util-linux
    clang-format git
    hunspell-en-gb hunspell-en-ca hunspell-en-au
    gnome-shell mutter xdg-desktop-portal-gnome gnome-settings-daemon python3-gi gir1.2-gtk-3.0
    python3-pil python3-numpy
    kwin-wayland xdg-desktop-portal-kde qml-module-org-kde-kirigami2 qml-module-qtquick-controls2
    qml-module-qtquick-layouts qtwayland5 plasma-workspace libkf5globalaccel-bin
)

pkgs=("${build_pkgs[@]}")
[ "$mode" = test ] && pkgs+=("${test_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing Debian packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    echo "error: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
