#!/bin/sh
# Cadence of the link on the wire: VOREN8 (offscreen, its own scratch folder
# and database) against voren-sim, nothing else happening; the simulator
# prints the moment it received each command frame ("trace on"), and from
# that trace:
#   groups/s    timer poll groups (04 01 00, 04 01 01, 04 01 02, 04 01 03 in
#               a row) a second, from the first group's start to the last's
#   gap         time between the starts of two groups in a row: min / median / max
#   group       time from a group's first poll to its fourth (median)
#   spacing     smallest time between any two frames received
#   ctl/s       controller polls a second
# The moments are those the simulator got to read each frame: a read held up
# by the scheduler makes one interval look longer and the next shorter, so
# spacing and gap min may show a few ms under the 60 ms and 250 ms the
# program keeps on its own stamps (the link tests check those exactly).
# Each run starts a new program and simulator; the medians of the runs close
# the report.
#
# usage: bench/link_cadence.sh [BUILD_DIR] [SECONDS] [RUNS] [idle|weighing]
#        (defaults: build, 16, 3, idle)
# idle: the main screen, the simulated balance sends a line every 250 ms into
# the hidden weight dialog; weighing: the weight dialog open and the balance
# sending 10 lines a second.
# Environment: APP_ARGS, switches for VOREN8 (e.g. debugtemp); KEEP_TRACE=PATH
# keeps each run's simulator output as PATH.N.
set -eu

BUILD=${1:-build}
SECS=${2:-16}
RUNS=${3:-3}
case ${4:-idle} in
idle) OPEN_DIALOG=0 SIM_SETUP= ;;
weighing) OPEN_DIALOG=1 SIM_SETUP="interval 100" ;;
*) echo "unknown scenario ${4}" >&2; exit 2 ;;
esac
BIN=$BUILD/bin
for f in VOREN8 voren-sim ulma-db ring.wav clockidle.bmp; do
    [ -e "$BIN/$f" ] || { echo "missing $BIN/$f (build first)" >&2; exit 2; }
done

WORK=
SIM_PID=
APP_PID=
RESULTS=$(mktemp)
stop_run() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    [ -n "$WORK" ] && rm -rf "$WORK"
    APP_PID= SIM_PID= WORK=
}
trap 'stop_run; rm -f "$RESULTS"' EXIT INT TERM

# Reads the simulator's output; prints one result line:
# groups/s, min gap, median gap, max gap, median group, min spacing, controller polls/s (ms where a time).
analyse() {
    awk '
        $1 != "received" { next }
        {
            t = $2 / 1e6; p = $3
            if (n > 0 && t - last < spacing) spacing = t - last
            if (n == 0) { spacing = 1e9; first = t }
            last = t; n++
            if (p ~ /^0[12]03/) ctl++
            # a group: the four timer polls in a row, in index order
            if (p == "040100") { g0 = t; want = 1; next }
            if (want > 0 && p == "04010" want) {
                if (want == 3) {
                    starts[ng++] = g0; dur[nd++] = t - g0; want = 0
                } else want++
                next
            }
            want = 0
        }
        function median(a, k,    i, j, x) {
            for (i = 1; i < k; i++) { x = a[i]; for (j = i - 1; j >= 0 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
            return k % 2 ? a[(k - 1) / 2] : (a[k / 2 - 1] + a[k / 2]) / 2
        }
        END {
            if (ng < 2) { print "none"; exit }
            for (i = 1; i < ng; i++) gap[i - 1] = starts[i] - starts[i - 1]
            lo = 1e9; hi = 0
            for (i = 0; i < ng - 1; i++) { if (gap[i] < lo) lo = gap[i]; if (gap[i] > hi) hi = gap[i] }
            rate = (ng - 1) / ((starts[ng - 1] - starts[0]) / 1000)
            printf "%.3f %.1f %.1f %.1f %.1f %.1f %.2f\n", rate, lo, median(gap, ng - 1), hi, median(dur, nd), spacing, ctl / ((last - first) / 1000)
        }'
}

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
    [ -n "$SIM_SETUP" ] && printf '%s\n' "$SIM_SETUP" >&3

    "$BIN/ulma-db" set "$WORK/ulma.db" com "$PORT" >/dev/null
    "$BIN/ulma-db" set "$WORK/ulma.db" usedtemp true >/dev/null

    QT_QPA_PLATFORM=offscreen VOREN_MESSAGES=stderr VOREN_LOCK_DIR="$WORK" VOREN_OPEN_WEIGHT_DIALOG=$OPEN_DIALOG \
        "$WORK/VOREN8" ${APP_ARGS:-} >"$WORK/app.out" 2>&1 &
    APP_PID=$!
    sleep 5 # start-up and the start-up reads are not the steady dialogue
    kill -0 "$APP_PID" 2>/dev/null || { echo "VOREN8 ended early:" >&2; cat "$WORK/app.out" >&2; exit 1; }
    echo "trace on" >&3
    sleep "$SECS"
    echo "trace off" >&3
    kill -0 "$APP_PID" 2>/dev/null || { echo "VOREN8 ended during the run:" >&2; cat "$WORK/app.out" >&2; exit 1; }
    sleep 0.2
    analyse <"$WORK/sim.out" | tee -a "$RESULTS" | awk -v r="$1" '
        $1 == "none" { printf "run %d: no poll groups seen\n", r; next }
        { printf "run %d: %.3f groups/s, gap min %.1f / median %.1f / max %.1f ms, group %.1f ms, spacing min %.1f ms, %.2f controller polls/s\n", r, $1, $2, $3, $4, $5, $6, $7 }'
    [ -n "${KEEP_TRACE:-}" ] && cp "$WORK/sim.out" "$KEEP_TRACE.$1"
    echo quit >&3
    exec 3>&-
    stop_run
}

r=1
while [ $r -le "$RUNS" ]; do
    run $r
    r=$((r + 1))
done

awk -v runs="$RUNS" -v secs="$SECS" '
    BEGIN { n = 0 }
    $1 == "none" { next }
    { for (c = 1; c <= 7; c++) v[c, n] = $c; n++ }
    function med(c,    i, j, x, a) {
        for (i = 0; i < n; i++) a[i] = v[c, i]
        for (i = 1; i < n; i++) { x = a[i]; for (j = i - 1; j >= 0 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
        return n % 2 ? a[(n - 1) / 2] : (a[n / 2 - 1] + a[n / 2]) / 2
    }
    END {
        if (n == 0) { print "no run saw poll groups"; exit 1 }
        printf "median of %d runs of %d s: %.3f groups/s, gap min %.1f / median %.1f / max %.1f ms, group %.1f ms, spacing min %.1f ms, %.2f controller polls/s\n", n, secs, med(1), med(2), med(3), med(4), med(5), med(6), med(7)
    }' "$RESULTS"
