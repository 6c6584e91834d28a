#!/usr/bin/env bash
# Start-up of the command-line tool: "ulma-db stats" on an empty archive,
# run RUNS times (after one run not counted), whole processes timed from
# outside. Prints the median, the fastest and the slowest run in ms.
#
# usage: bench/ulma_db_stats.sh [BUILD_DIR] [RUNS]   (defaults: build, 20)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${2:-20}
TOOL=$BUILD/bin/ulma-db
[[ -x $TOOL ]] || { echo "missing $TOOL (build the target ulma-db first)" >&2; exit 2; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
DB=$WORK/ulma.db
"$TOOL" create "$DB"
"$TOOL" stats "$DB" >/dev/null # the files in the page cache, as for every later run

# The shell's own clock in microseconds: no process is started to read it.
times=()
for ((r = 0; r < RUNS; ++r)); do
  t0=${EPOCHREALTIME/[.,]/}
  "$TOOL" stats "$DB" >/dev/null
  t1=${EPOCHREALTIME/[.,]/}
  times+=("$((t1 - t0))")
done
printf '%s\n' "${times[@]}" | sort -n | awk -v runs="$RUNS" '{v[NR] = $1}
  END {
    med = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "ulma-db stats on an empty archive, %d runs: median %.1f ms (fastest %.1f, slowest %.1f)\n",
           runs, med / 1000, v[1] / 1000, v[NR] / 1000
  }'
