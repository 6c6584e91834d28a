#!/usr/bin/env bash
# Sets up, builds and runs every test: all tests under the C locale and a
# Russian one; with CI=true also the unit tests under AddressSanitizer+UBSan
# and the link tests under ThreadSanitizer (separate build folders).
set -euo pipefail
cd "$(dirname "$0")/.."
# Compiled objects are shared through ccache between build folders and
# clones of the project wherever they lie.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
CMAKE_EXTRA="-DVOREN_WERROR=ON" scripts/setup.sh

# The Ninja generator (the one most Qt developers use) must work as well:
# a second folder, configured once, builds the menu program, whose file name
# "install" is also the name of Ninja's own install rule. On CI only: a
# newcomer's run builds every target once.
if [[ ${CI:-} == true ]]; then
  [[ -f build-ninja/CMakeCache.txt ]] || cmake -S . -B build-ninja -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVOREN_WERROR=ON -DVOREN_TESTS=OFF -DVOREN_BENCH=OFF >/dev/null
  cmake --build build-ninja -j2 --target voren-menu
  build-ninja/bin/install --help >/dev/null
fi

export QT_QPA_PLATFORM=offscreen
# A private PostgreSQL server for the tests of the shared archive: its own
# cluster in a temporary folder, a unix socket there, stopped on exit. The
# server of the postgresql package itself is never needed.
pgroot=$(mktemp -d)
chmod 0755 "$pgroot"
trap 'bash tests/support/pgserver.sh stop "$pgroot/pg" >/dev/null 2>&1 || true; rm -rf "$pgroot"' EXIT
bash tests/support/pgserver.sh start "$pgroot/pg"
# shellcheck disable=SC1091
source "$pgroot/pg/env"
run_ctest() { # dir, label regex (may be empty)
  local dir=$1 label=${2:-}
  local args=(--test-dir "$dir" --output-on-failure -j2 --timeout 300)
  [[ -n $label ]] && args+=(-L "$label")
  LC_ALL=C LANG=C ctest "${args[@]}"
  LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8 ctest "${args[@]}"
}
run_ctest build
# The Debian package: built, checked and started from a read-only folder.
bash tests/package/check_package.sh build

if [[ ${CI:-} == true || ${VOREN_SANITIZERS:-} == 1 ]]; then
  for kind in address thread; do
    dir=build-$kind
    [[ -f $dir/CMakeCache.txt ]] || cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DVOREN_WERROR=ON \
        -DVOREN_SANITIZE=$kind -DVOREN_BENCH=OFF >/dev/null
    if [[ $kind == address ]]; then
      cmake --build "$dir" -j2 --target voren_unit_tests
      ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$dir" --output-on-failure -j2 -L unit --timeout 300
    else
      cmake --build "$dir" -j2 --target voren_link_tests
      TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        ctest --test-dir "$dir" --output-on-failure -j1 -L link --timeout 600
    fi
  done
fi
