#!/bin/sh
# Idle cost of VOREN8: CPU time over a period and resident memory, with the
# simulated installation attached and nothing happening (no analysis, no
# window interaction). The program runs offscreen from a scratch folder with
# its own database; the simulator plays the unit on a pseudo-terminal.
#
# usage: bench/idle_cpu.sh [BUILD_DIR] [SECONDS]   (defaults: build, 60)
set -eu

BUILD=${1:-build}
SECS=${2:-60}
BIN=$BUILD/bin
for f in VOREN8 voren-sim ulma-db ring.wav clockidle.bmp; do
    [ -e "$BIN/$f" ] || { echo "missing $BIN/$f (build first)" >&2; exit 2; }
done

WORK=$(mktemp -d)
SIM_PID=
APP_PID=
cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

cp "$BIN/VOREN8" "$BIN"/*.bmp "$BIN/ring.wav" "$WORK/"
"$BIN/ulma-db" create "$WORK/ulma.db" >/dev/null

# The simulator keeps reading its stdin: give it a pipe that stays open.
mkfifo "$WORK/sim.in"
"$BIN/voren-sim" <"$WORK/sim.in" >"$WORK/sim.out" 2>"$WORK/sim.err" &
SIM_PID=$!
exec 3>"$WORK/sim.in"
i=0
while [ ! -s "$WORK/sim.out" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
PORT=$(head -n 1 "$WORK/sim.out")
[ -n "$PORT" ] || { echo "voren-sim did not start" >&2; exit 1; }

"$BIN/ulma-db" set "$WORK/ulma.db" com "$PORT" >/dev/null
"$BIN/ulma-db" set "$WORK/ulma.db" usedtemp true >/dev/null

QT_QPA_PLATFORM=offscreen VOREN_MESSAGES=stderr "$WORK/VOREN8" >"$WORK/app.out" 2>&1 &
APP_PID=$!
sleep 5 # start-up and the first exchanges with the unit are not idle time
kill -0 "$APP_PID" 2>/dev/null || { echo "VOREN8 ended early:" >&2; cat "$WORK/app.out" >&2; exit 1; }

ticks() { awk '{ print $14 + $15 }' "/proc/$APP_PID/stat"; }
HZ=$(getconf CLK_TCK)
T0=$(ticks)
sleep "$SECS"
T1=$(ticks)
RSS=$(awk '/^VmRSS/ { print $2 }' "/proc/$APP_PID/status")
HWM=$(awk '/^VmHWM/ { print $2 }' "/proc/$APP_PID/status")
THREADS=$(awk '/^Threads/ { print $2 }' "/proc/$APP_PID/status")

awk -v t="$((T1 - T0))" -v hz="$HZ" -v s="$SECS" -v rss="$RSS" -v hwm="$HWM" -v th="$THREADS" 'BEGIN {
    printf "idle over %d s: cpu %.2f s (%.2f %% of one core)\n", s, t / hz, 100 * t / hz / s
    printf "rss %.1f MiB (peak %.1f MiB), threads %d\n", rss / 1024, hwm / 1024, th
}'
echo quit >&3
