#!/usr/bin/env bash
# Sets up, builds and starts VOREN8 against the device simulator voren-sim.
# Ending the program ends the simulator too.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BIN=$PWD/build/bin
PTY=/tmp/voren-sim-$$.pty
"$BIN/voren-sim" --link "$PTY" --control /tmp/voren-sim-$$.sock "$@" </dev/null &
SIM=$!
trap 'kill $SIM 2>/dev/null || true; rm -f /tmp/voren-sim-$$.sock' EXIT
for _ in $(seq 50); do [[ -e $PTY ]] && break; sleep 0.1; done
"$BIN/ulma-db" set "$BIN/ulma.db" com "$PTY"
# The simulator plays the controllers too: let the program use and set them.
"$BIN/ulma-db" set "$BIN/ulma.db" usedtemp -1
"$BIN/ulma-db" set "$BIN/ulma.db" cansetdtemp -1
echo "Simulator control: echo 'press 1' | socat - UNIX-CONNECT:/tmp/voren-sim-$$.sock"
# Russian date formats and decimal comma unless the user chose a locale.
case "${LC_ALL:-${LANG:-C}}" in C|C.*|POSIX|"") export LANG=ru_RU.UTF-8 LC_ALL= ;; esac
"$BIN/VOREN8"
