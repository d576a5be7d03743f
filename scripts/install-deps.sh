#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running Pennalo needs.
# Idempotent and noninteractive; run as root (or through sudo).
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang clang-format libclang-rt-14-dev git
  # libraries of the app and the launcher
  libgtk-3-dev libgtkmm-3.0-dev libglibmm-2.4-dev libsoup-3.0-dev glib-networking
  nlohmann-json3-dev libssl-dev libisal-dev zlib1g-dev libicu-dev libcairo2-dev librsvg2-dev
  libwebkit2gtk-4.1-dev libecal2.0-dev evolution-data-server
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # decoders for the MP4 videos of the maker's site (the demo's own are Ogg/Theora)
  gstreamer1.0-libav
  libdw-dev libxtst-dev adwaita-icon-theme librsvg2-common libfontconfig-dev libpango1.0-dev
  # fonts bundled into the app
  fonts-inter fonts-manrope fonts-noto-color-emoji
  # tests, benchmarks, tools
  libgtest-dev libgmock-dev libbenchmark-dev libleveldb-dev libsqlite3-dev openssl libxdamage-dev
  xvfb xauth x11-utils imagemagick dbus dbus-x11 at-spi2-core python3 python3-pyatspi python3-dbusmock
  procps psmisc
  # the end-to-end journey with the keyboard alone (real key events through XTest)
  xdotool
  # packaging: icons rendered from the SVG, the checks of the desktop entry and the
  # AppStream metainfo, the .deb's dependencies (dpkg-shlibdeps)
  librsvg2-bin desktop-file-utils appstream dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything present"
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
