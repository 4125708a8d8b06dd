#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the project needs.
# Idempotent; run as root on a fresh Debian 12 machine.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6core6 libqt6gui6 libqt6widgets6 libqt6test6
  qt6-qpa-plugins libgl-dev qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix wine64 googletest
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-common firebird3.0-utils
  firebird3.0-server iproute2 util-linux procps
  python3-dbf
  xvfb xauth x11-utils imagemagick fonts-dejavu-core xdotool
  zstd zip
  libsecret-tools
  dpkg-dev file desktop-file-utils groff-base man-db locales lintian appstream librsvg2-bin
  strace
  clang-format
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
