#!/bin/sh
# Idle cost of VOREN8: CPU time over a period (in all and per thread, with
# each thread's wake-ups a second) and resident memory, with the simulated
# installation attached and nothing happening (no analysis, no window
# interaction). The program runs offscreen from a scratch folder with its own
# database; the simulator plays the unit on a pseudo-terminal.
#
# Two runs: "idle" (the main screen; the simulated balance sends its lines
# every 250 ms into the hidden weight dialog) and "weighing" (the weight
# dialog open and the balance sending 10 lines a second).
#
# usage: bench/idle_cpu.sh [BUILD_DIR] [SECONDS] [idle|weighing|both]
#        (defaults: build, 60, both)
set -eu

BUILD=${1:-build}
SECS=${2:-60}
WHICH=${3:-both}
BIN=$BUILD/bin
for f in VOREN8 voren-sim ulma-db ring.wav clockidle.bmp; do
    [ -e "$BIN/$f" ] || { echo "missing $BIN/$f (build first)" >&2; exit 2; }
done
HZ=$(getconf CLK_TCK)

WORK=
SIM_PID=
APP_PID=
stop_run() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    [ -n "$WORK" ] && rm -rf "$WORK"
    APP_PID= SIM_PID= WORK=
}
trap stop_run EXIT INT TERM

# Per thread: id, name, cpu ticks, voluntary context switches (each one is a
# sleep of the thread, so their count is its wake-ups; the involuntary ones
# are preemptions by other programs and counted apart).
threads() {
    for t in /proc/"$APP_PID"/task/*; do
        printf '%s %s %s %s %s\n' "${t##*/}" "$(tr ' ' '_' <"$t/comm")" \
            "$(sed 's/^.*) //' "$t/stat" | awk '{ print $12 + $13 }')" \
            "$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status")" \
            "$(awk '/^nonvoluntary_ctxt_switches/ { print $2 }' "$t/status")"
    done
}
ticks() { awk '{ print $14 + $15 }' "/proc/$APP_PID/stat"; }

# run NAME OPEN_DIALOG SIM_COMMANDS
run() {
    WORK=$(mktemp -d)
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
    [ -n "$3" ] && printf '%s\n' "$3" >&3

    "$BIN/ulma-db" set "$WORK/ulma.db" com "$PORT" >/dev/null
    "$BIN/ulma-db" set "$WORK/ulma.db" usedtemp true >/dev/null

    # Its own lock folder: another copy running on this machine does not stop it.
    QT_QPA_PLATFORM=offscreen VOREN_MESSAGES=stderr VOREN_LOCK_DIR="$WORK" VOREN_OPEN_WEIGHT_DIALOG=$2 \
        "$WORK/VOREN8" >"$WORK/app.out" 2>&1 &
    APP_PID=$!
    sleep 5 # start-up and the first exchanges with the unit are not idle time
    kill -0 "$APP_PID" 2>/dev/null || { echo "VOREN8 ended early:" >&2; cat "$WORK/app.out" >&2; exit 1; }

    threads >"$WORK/threads0"
    T0=$(ticks)
    sleep "$SECS"
    kill -0 "$APP_PID" 2>/dev/null || { echo "VOREN8 ended during the run:" >&2; cat "$WORK/app.out" >&2; exit 1; }
    T1=$(ticks)
    threads >"$WORK/threads1"
    RSS=$(awk '/^VmRSS/ { print $2 }' "/proc/$APP_PID/status")
    HWM=$(awk '/^VmHWM/ { print $2 }' "/proc/$APP_PID/status")
    THREADS=$(awk '/^Threads/ { print $2 }' "/proc/$APP_PID/status")

    awk -v n="$1" -v t="$((T1 - T0))" -v hz="$HZ" -v s="$SECS" -v rss="$RSS" -v hwm="$HWM" -v th="$THREADS" 'BEGIN {
        printf "%s over %d s: cpu %.2f s (%.2f %% of one core)\n", n, s, t / hz, 100 * t / hz / s
        printf "rss %.1f MiB (peak %.1f MiB), threads %d\n", rss / 1024, hwm / 1024, th
    }'
    # Threads that did anything: the UI thread is the one whose id is the process id.
    awk -v hz="$HZ" -v s="$SECS" -v pid="$APP_PID" '
        NR == FNR { cpu[$1] = $3; sw[$1] = $4; pre[$1] = $5; next }
        ($1 in cpu) {
            dc = $3 - cpu[$1]; ds = $4 - sw[$1]; dp = $5 - pre[$1]
            if (dc == 0 && ds == 0 && dp == 0) next
            printf "thread %-16s %6.2f %% of one core, %7.1f wake-ups/s (%.1f/s preempted)\n", ($1 == pid ? "UI" : $2), 100 * dc / hz / s, ds / s, dp / s
        }' "$WORK/threads0" "$WORK/threads1"
    echo quit >&3
    exec 3>&-
    stop_run
}

case $WHICH in
idle | both) run idle 0 "" ;;
esac
case $WHICH in
weighing | both) run weighing 1 "interval 100" ;;
esac
