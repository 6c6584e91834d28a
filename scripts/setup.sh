#!/usr/bin/env bash
# Installs what is missing (Debian 12 packages), makes the Russian locale the
# tests use, and builds into build/.
# Idempotent: with everything in place it only runs an incremental build.
#   scripts/setup.sh                   install what is missing, then build
#   scripts/setup.sh --packages-only   install what is missing, no build
#   scripts/setup.sh --print-packages  print the package list, one a line
set -euo pipefail
cd "$(dirname "$0")/.."
# Compiled objects are shared through ccache between build folders and
# clones of the project wherever they lie.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

# Every package the build, the tests and the run script need: this is the one
# list (scripts/check-packages.sh proves that configuring reads nothing else).
PKGS=(cmake g++ make ninja-build pkg-config ccache
      qt6-base-dev libqt6opengl6-dev qt6-serialport-dev qt6-charts-dev qt6-multimedia-dev
      libqt6sql6-sqlite libqt6sql6-psql postgresql-15 libsqlite3-dev qt6-translations-l10n libxlsxwriter-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      fonts-dejavu-core locales xvfb xauth socat poppler-utils unzip openbox xdotool x11-utils
      binutils dpkg-dev sqlite3 xorriso python3-xlsxwriter)

if [[ ${1:-} == --print-packages ]]; then
  printf '%s\n' "${PKGS[@]}"
  exit 0
fi

SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The second test pass runs under ru_RU.UTF-8; a fresh machine has only C.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  echo "Generating the locale ru_RU.UTF-8"
  if grep -q '^# *ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    $SUDO sed -i 's/^# *ru_RU.UTF-8 UTF-8/ru_RU.UTF-8 UTF-8/' /etc/locale.gen
  elif ! grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'ru_RU.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen >/dev/null
fi

[[ ${1:-} == --packages-only ]] && exit 0

BUILD=${BUILD_DIR:-build}
if [[ ! -f $BUILD/CMakeCache.txt ]]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_EXTRA:-}
fi
cmake --build "$BUILD" -j"${JOBS:-2}"
