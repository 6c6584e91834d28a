#!/usr/bin/env bash
# Installs what is missing (Debian 12 packages) and builds into build/.
# Idempotent: with everything in place it only runs an incremental build.
set -euo pipefail
cd "$(dirname "$0")/.."

PKGS=(cmake g++ make pkg-config qt6-base-dev libqt6opengl6-dev qt6-serialport-dev qt6-charts-dev
      qt6-multimedia-dev libqt6sql6-sqlite libxlsxwriter-dev libgtest-dev libgmock-dev libbenchmark-dev
      fonts-dejavu-core qt6-translations-l10n locales xvfb xauth socat ccache)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

BUILD=${BUILD_DIR:-build}
if [[ ! -f $BUILD/CMakeCache.txt ]]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_EXTRA:-}
fi
cmake --build "$BUILD" -j"${JOBS:-2}"
