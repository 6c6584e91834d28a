#!/usr/bin/env bash
# The archive's workbook export against the Python XlsxWriter module writing
# the same workbook from the same rows (bench/xlsxwriter_export.py), in the
# same run: an archive of 100,000 results is made once in a scratch folder,
# then "ulma-db export" and the Python script run in turn RUNS times each
# (whole processes, start-up included). Prints the median of each and the
# ratio of ours to the reference's (smaller is better): the median of the
# ratios of the runs side by side, which a machine busy with other work
# moves less than the times themselves.
#
# With RECORDS=1 every result has the record of its test (4 bottles, a
# pre-drying and a drying stage of 40 minutes with a reading every 10 s and
# the coolings; one result in ten with broken conditions): both then also
# write the verdict columns and the sheet of measurement data.
#
# usage: bench/export_vs_xlsxwriter.sh [BUILD_DIR] [RUNS] [ROWS] [RECORDS]
#        (defaults: build, 5, 100000, 0)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${2:-5}
ROWS=${3:-100000}
RECORDS=${4:-0}
TOOL=$BUILD/bin/ulma-db
[[ -x $TOOL ]] || { echo "missing $TOOL (build the target ulma-db first)" >&2; exit 2; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing (scripts/setup.sh installs it)" >&2; exit 2; }
# The Debian package's module (scripts/setup.sh): the system's interpreter
# first, another python3 on PATH only when it has the module as well.
PY=
for p in /usr/bin/python3 "$(command -v python3 || true)"; do
  [[ -n $p && -x $p ]] && "$p" -c 'import xlsxwriter' 2>/dev/null && { PY=$p; break; }
done
[[ -n $PY ]] || { echo "the Python module xlsxwriter is missing (scripts/setup.sh installs python3-xlsxwriter)" >&2; exit 2; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
DB=$WORK/ulma.db
"$TOOL" create "$DB"
# Twenty products and operators, the three standard methods, a result every
# five minutes from 2024-01-01 on.
sqlite3 "$DB" <<SQL
begin;
with recursive i(n) as (select 1 union all select n + 1 from i where n < 20)
  insert into product (Pr_name) select 'Продукт ' || n from i;
with recursive i(n) as (select 1 union all select n + 1 from i where n < 20)
  insert into operator (Op_name) select 'Оператор ' || n from i;
with recursive i(n) as (select 0 union all select n + 1 from i where n < $ROWS - 1)
  insert into Analizy (Np, Data, Product, Gost, Operator, Vlaznost, dW)
  select n, datetime('2024-01-01 00:00:00', '+' || (n * 300) || ' seconds'), 1 + n % 20, 1 + n % 3,
         1 + n % 20, 10 + (n % 1000) / 100.0, (n % 30) / 100.0 from i;
commit;
SQL
if [[ $RECORDS == 1 ]]; then
  "$PY" - "$WORK/doc.json" <<'PY'
import json, sys
def stage(status, start, end, cell, chamber, sp, base):
    s = {"status": status, "start": start, "end": end, "cell": cell, "chamber": chamber,
         "setpoints": [sp] if sp else [], "readings": []}
    if sp:
        for i in range(240):
            s["readings"] += [i * 10, round(base + (i % 7) * 0.13 - 0.4, 2)]
        s["min"], s["max"], s["mean"] = min(s["readings"][1::2]), max(s["readings"][1::2]), base
    return s
bottle = lambda k, st: {"no": k, "number": str(100 + k), "stage": st,
                        "empty": {"g": 20.1234 + k, "src": "typed", "at": "2024-01-01T08:00:00.000"},
                        "before": {"g": 25.4321 + k, "src": "balance", "balance": "CAS MWP", "at": "2024-01-01T08:01:00.000"},
                        "after": {"g": 24.8765 + k, "src": "balance", "balance": "CAS MWP", "at": "2024-01-01T10:10:00.000"}}
doc = {"v": 1, "method": {"name": "ГОСТ 13586.5-93", "tempPreDry": 105, "tempDry": 130, "timePreDry": 40,
                          "timeCool": 20, "timeDry": 40, "tolerance": 2, "known": True},
       "stages": [stage(2, "2024-01-01T08:05:00.000", "2024-01-01T08:45:00.000", 3, 1, 105, 105.0),
                  stage(4, "2024-01-01T08:45:00.000", "2024-01-01T09:05:00.000", 0, 0, 0, 0),
                  stage(6, "2024-01-01T09:05:00.000", "2024-01-01T09:45:00.000", 3, 2, 130, 130.0),
                  stage(7, "2024-01-01T09:45:00.000", "2024-01-01T10:05:00.000", 0, 0, 0, 0)],
       "bottles": [bottle(1, 2), bottle(2, 2), bottle(3, 6), bottle(4, 6)],
       "W1": 12.345678, "W2": 12.398765, "W": 12.3722215, "dW": 0.053087,
       "installation": "Лаборатория 1", "user": "lab",
       "verdict": {"state": 1, "reasons": [], "unchecked": []}}
open(sys.argv[1], "w").write(json.dumps(doc, ensure_ascii=False, separators=(",", ":")))
PY
  sqlite3 "$DB" "insert into zapis (analiz, usloviya, prichina, doc) select id, case when id % 10 = 0 then 0 else 1 end,
    case when id % 10 = 0 then 'сушка длилась 35 мин 0 с, метод требует 40 мин' end, readfile('$WORK/doc.json') from Analizy;"
fi

# The shell's own clock in microseconds: no process is started to read it.
ours=() ref=() ratios=()
for ((r = 0; r < RUNS; ++r)); do
  t0=${EPOCHREALTIME/[.,]/}
  "$TOOL" export "$DB" "$WORK/ours.xlsx"
  t1=${EPOCHREALTIME/[.,]/}
  "$PY" bench/xlsxwriter_export.py "$DB" "$WORK/ref.xlsx"
  t2=${EPOCHREALTIME/[.,]/}
  ours+=("$(awk -v us=$((t1 - t0)) 'BEGIN {print us / 1e6}')")
  ref+=("$(awk -v us=$((t2 - t1)) 'BEGIN {print us / 1e6}')")
  ratios+=("$(awk -v a=$((t1 - t0)) -v b=$((t2 - t1)) 'BEGIN {print a / b}')")
done
# Both wrote the same rows and cells.
cells() { unzip -p "$1" xl/worksheets/sheet1.xml | grep -o '<c r=' | wc -l; }
if [[ $(cells "$WORK/ours.xlsx") != $(cells "$WORK/ref.xlsx") ]]; then
  echo "the workbooks differ in their cells: ours $(cells "$WORK/ours.xlsx"), Python's $(cells "$WORK/ref.xlsx")" >&2
  exit 1
fi
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
mo=$(median "${ours[@]}")
mr=$(median "${ref[@]}")
printf 'export of %d rows%s, median of %d runs\n' "$ROWS" "$([[ $RECORDS == 1 ]] && echo ' with records')" "$RUNS"
printf '  ulma-db export     %.3f s   (runs: %s)\n' "$mo" "$(printf '%.3f ' "${ours[@]}")"
printf '  Python XlsxWriter  %.3f s   (runs: %s)\n' "$mr" "$(printf '%.3f ' "${ref[@]}")"
printf '  ratio ours/Python  %.2fx   (runs: %s)\n' "$(median "${ratios[@]}")" "$(printf '%.2f ' "${ratios[@]}")"
