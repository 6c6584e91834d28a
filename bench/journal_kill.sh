#!/usr/bin/env bash
# Kill test of the journal of analyses in progress, end to end with voren-sim.
#
#   bench/journal_kill.sh [ROUNDS=100] [BIN_DIR=build/bin] [MAX_SECONDS=0 (no bound)]
#
# Each round: a fresh ulma.db and a fresh voren-sim (pty + control socket) in a
# temporary folder. journal-killrun (the real Program, offscreen) is started
# on it again and again and killed with SIGKILL after a random delay between 0
# and the length of one whole uninterrupted run (measured once at the start),
# so the kills land while starting, loading, typing the weights, heating,
# cooling and archiving, until a run finishes the measurement. Every run after
# the first checks the analysis it rebuilt against the last line the previous
# runs printed as committed. At the end of the round the archive must hold
# exactly one row with 12.45 % moisture and 0.1 % difference (worked out in
# journal_killrun.cpp) and the journal no row.
#
# Printed per round and in total: restored (runs that rebuilt the analysis),
# lost (a committed field, stage or row missing), duplicated (more than one
# archive row, or an archive row beside a journal row), wrong (a field with a
# value never typed, or a wrong archive result), and the runs that failed by
# themselves (FAIL lines: a timeout on a loaded machine, not a journal fault).
# Exit status 1 when anything was lost, duplicated or wrong.
set -u
ROUNDS=${1:-100}
BIN=$(cd "${2:-build/bin}" && pwd)
MAX_SECONDS=${3:-0}
KILLRUN="$BIN/journal-killrun"
SIM="$BIN/voren-sim"
MAX_RUNS=60 # kills in one round before a last run is let finish
export QT_QPA_PLATFORM=offscreen

WORK=$(mktemp -d /tmp/journal-kill.XXXXXX)
SIM_PID=
cleanup() {
    [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

# A fresh database and simulator for a round, in $DIR.
fresh() {
    DIR="$WORK/round$1"
    mkdir -p "$DIR"
    "$SIM" --link "$DIR/port" --control "$DIR/control" >"$DIR/sim.out" 2>&1 &
    SIM_PID=$!
    for _ in $(seq 100); do [ -S "$DIR/control" ] && [ -e "$DIR/port" ] && break; sleep 0.05; done
    "$KILLRUN" --create --db "$DIR/ulma.db" || { echo "cannot create the database"; exit 2; }
}
endsim() {
    kill "$SIM_PID" 2>/dev/null
    wait "$SIM_PID" 2>/dev/null
    SIM_PID=
}
now_ms() { date +%s%3N; }

# One run; killed with SIGKILL after $1 ms unless 0 (timeout measures real
# time, whatever the load). Leaves its output in $DIR/run.out.
runonce() {
    local -a killer=()
    [ "$1" -gt 0 ] && killer=(timeout -s KILL "$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))")
    # In a subshell whose stderr is dropped: the shell's "Killed" notice.
    ("${killer[@]}" "$KILLRUN" --db "$DIR/ulma.db" --link "$DIR/port" --control "$DIR/control" \
        --committed "$COMMITTED" >"$DIR/run.out" 2>"$DIR/run.err"; true) 2>/dev/null
    local last
    last=$(grep '^COMMITTED' "$DIR/run.out" | tail -n 1)
    [ -n "$last" ] && COMMITTED=$last
    return 0
}

# The length of one whole run, measured on a round of its own.
fresh calibrate
COMMITTED=
t0=$(now_ms)
runonce 0
RUN_MS=$(($(now_ms) - t0))
grep -q '^DONE' "$DIR/run.out" || { echo "calibration run did not finish:"; cat "$DIR/run.out" "$DIR/run.err"; exit 2; }
endsim
echo "one whole run: $RUN_MS ms; kills at a random moment in 0..$RUN_MS ms"

T_RESTORED=0 T_LOST=0 T_DUP=0 T_WRONG=0 T_FAILED=0 T_KILLS=0 T_UNFINISHED=0 DONE_ROUNDS=0 T_STAGES=
START=$(date +%s)
for round in $(seq "$ROUNDS"); do
    if [ "$MAX_SECONDS" -gt 0 ] && [ $(($(date +%s) - START)) -ge "$MAX_SECONDS" ]; then
        echo "time bound of $MAX_SECONDS s reached"
        break
    fi
    fresh "$round"
    COMMITTED=
    restored=0 lost=0 dup=0 wrong=0 failed=0 kills=0 finished=0 stages=
    for run in $(seq $((MAX_RUNS + 1))); do
        delay=0
        [ "$run" -le "$MAX_RUNS" ] && delay=$((RANDOM * 32768 + RANDOM))
        [ "$run" -le "$MAX_RUNS" ] && delay=$((delay % RUN_MS + 1))
        before=$COMMITTED
        runonce "$delay"
        if c=$(grep -m1 '^CHECK' "$DIR/run.out"); then
            r=$(sed -n 's/.*restored=\([0-9]*\).*/\1/p' <<<"$c")
            l=$(sed -n 's/.*lost=\([0-9]*\).*/\1/p' <<<"$c")
            w=$(sed -n 's/.*wrong=\([0-9]*\).*/\1/p' <<<"$c")
            d=$(sed -n 's/.*duplicated=\([0-9]*\).*/\1/p' <<<"$c")
            restored=$((restored + r)) lost=$((lost + l)) wrong=$((wrong + w)) dup=$((dup + d))
            if [ $((l + w + d)) -gt 0 ]; then
                echo "  round $round run $run: $c"
                echo "    committed before: $before"
            fi
        fi
        grep -q '^FAIL' "$DIR/run.out" && { failed=$((failed + 1)); echo "  round $round run $run: $(grep '^FAIL' "$DIR/run.out")"; }
        # Where the kill landed: the stage the run had committed last.
        st=$(sed -n 's/^COMMITTED st=\([0-9]*\).*/\1/p;s/^COMMITTED archived.*/A/p' "$DIR/run.out" | tail -n 1)
        stages="$stages${st:--}"
        if grep -q '^DONE' "$DIR/run.out"; then
            stages=${stages%?}
            finished=1
            break
        fi
        kills=$((kills + 1))
    done
    endsim
    v=$("$KILLRUN" --verify --db "$DIR/ulma.db")
    rows=$(sed -n 's/.*archive=\([0-9]*\).*/\1/p' <<<"$v")
    [ "$rows" -gt 1 ] && dup=$((dup + 1))
    [ "$rows" -eq 0 ] && [ "$finished" -eq 1 ] && lost=$((lost + 1))
    [ "$finished" -eq 1 ] || T_UNFINISHED=$((T_UNFINISHED + 1))
    # 12.45 % moisture, 0.1 % difference, no row left in the journal.
    if [ "$rows" -ge 1 ] && ! grep -q 'moisture=12.4500 dW=0.1000 np=Р-5'"'"' journal=0' <<<"$v"; then
        wrong=$((wrong + 1))
    fi
    echo "round $round: kills=$kills restored=$restored lost=$lost duplicated=$dup wrong=$wrong failed=$failed" \
        "finished=$finished stages=$stages | $v"
    T_RESTORED=$((T_RESTORED + restored)) T_LOST=$((T_LOST + lost)) T_DUP=$((T_DUP + dup))
    T_WRONG=$((T_WRONG + wrong)) T_FAILED=$((T_FAILED + failed)) T_KILLS=$((T_KILLS + kills))
    DONE_ROUNDS=$((DONE_ROUNDS + 1)) T_STAGES=$T_STAGES$stages
    rm -rf "$DIR"
done
echo "TOTAL rounds=$DONE_ROUNDS kills=$T_KILLS restored=$T_RESTORED lost=$T_LOST duplicated=$T_DUP wrong=$T_WRONG failed=$T_FAILED unfinished=$T_UNFINISHED"
# Where the kills landed, by the stage the killed run had committed last.
landed() { local only=${T_STAGES//[!$1]/}; echo ${#only}; }
echo "kills landed: before the run's first commit (starting, restoring, loading) $(landed -)," \
    "stage 5 (loaded, typing, armed) $(landed 5), heating $(landed 6), cooling (typing after, archiving) $(landed 7)"
[ $((T_LOST + T_DUP + T_WRONG)) -eq 0 ]
