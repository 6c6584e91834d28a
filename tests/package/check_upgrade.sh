#!/usr/bin/env bash
# The package's maintainer scripts on an unpacked package: a first install
# makes the database; installing over an older version keeps a database of
# the older layout's rows (those still in its write-ahead log too), copies it
# first and brings its schema up to date; removing keeps the data folder and
# purging removes it. The scripts work below the unpacked root
# (VOREN8_TEST_ROOT), never on the machine's own folders.
#   tests/package/check_upgrade.sh ROOT CONTROL_DIR
# ROOT: the package unpacked with dpkg -x; CONTROL_DIR: its control files
# (dpkg-deb -e). Needs root (the data folder belongs to the package's group).
# Last, an operator's attack on the scripts: links planted in the data folder
# toward stand-ins of /etc/shadow, /etc/ld.so.preload and /etc/passwd, and a
# dangling ulma.db; the scripts must leave every one of them untouched.
set -euo pipefail
root=$(cd "$1" && pwd)
control=$(cd "$2" && pwd)
fail() { echo "check_upgrade: $*" >&2; exit 1; }
if [[ $(id -u) -ne 0 ]]; then
  echo "check_upgrade: skipped, the maintainer scripts need root"
  exit 0
fi
export VOREN8_TEST_ROOT=$root
data=$root/var/lib/voren8
# The package's unprivileged user does the database work: it must reach the
# unpacked root as it reaches /var/lib.
d=$root
while [[ $d != / ]]; do chmod o+x "$d"; d=$(dirname "$d"); done
q() { sqlite3 -batch "$1" "$2"; }
rm -rf "$data"

# First install: the database of the current layout, the folder shared.
"$control/postinst" configure "" >/dev/null
[[ -s $data/ulma.db ]] || fail "no database made by a first install"
current=$(q "$data/ulma.db" "PRAGMA user_version")
[[ $current -ge 2 ]] || fail "a new database has the layout version $current"
# The operators' own group, closed to everybody else; the database is the
# package user's, writable by the group.
[[ $(stat -c '%U %G %a' "$data") == "root voren8 2770" ]] || fail "data folder: $(stat -c '%U %G %a' "$data")"
[[ $(stat -c '%U %G %a' "$data/ulma.db") == "voren8 voren8 660" ]] || fail "database: $(stat -c '%U %G %a' "$data/ulma.db")"

# A database of the older layout (per cent times 10000, a view of eight
# columns); its last row is still in the write-ahead log of a killed program.
rm -f "$data"/ulma.db*
q "$data/ulma.db" "
CREATE TABLE perefset (key TEXT, value TEXT);
CREATE TABLE gost (idgost INTEGER NOT NULL UNIQUE, namegost TEXT, active INTEGER);
CREATE TABLE product (Pr_code INTEGER PRIMARY KEY AUTOINCREMENT, Pr_name TEXT);
CREATE TABLE operator (Op_code INTEGER PRIMARY KEY AUTOINCREMENT, Op_name TEXT);
CREATE TABLE Analizy (id INTEGER PRIMARY KEY AUTOINCREMENT, Np VARCHAR(50), Data TEXT,
  Product INTEGER NOT NULL REFERENCES product (Pr_code) ON DELETE RESTRICT, Gost INTEGER,
  Operator INTEGER NOT NULL REFERENCES operator (Op_code) ON DELETE RESTRICT,
  Vlaznost INTEGER, dW INTEGER);
CREATE VIEW qryArxiv AS SELECT a.Data AS Data, a.Np AS Np, printf('%.4f', a.Vlaznost / 10000.0)
  AS Vlaznost, a.id AS id, a.Product, a.Gost, a.Operator, a.dW FROM Analizy a;
INSERT INTO perefset VALUES ('com', '/dev/ttyUSB0');
INSERT INTO gost VALUES (1, 'ГОСТ 29143-91', 1);
INSERT INTO product (Pr_name) VALUES ('Зерно O''Brien');
INSERT INTO operator (Op_name) VALUES ('Иванов');
INSERT INTO Analizy VALUES (5, 'a', '2026-01-01 10:00:00', 1, 1, 1, 123456, 1500);
INSERT INTO Analizy VALUES (9, 'b', '2026-01-02 10:00:00', 1, 1, 1, 100000, NULL);
PRAGMA journal_mode=WAL;" >/dev/null
fifo=$(mktemp -u)
mkfifo "$fifo"
sqlite3 -batch "$data/ulma.db" <"$fifo" >"$fifo.out" &
writer=$!
exec 3>"$fifo"
echo "PRAGMA wal_autocheckpoint=0; INSERT INTO Analizy VALUES (12, 'c', '2026-01-03 10:00:00', 1, 1, 1, 87500, 300); SELECT 'written';" >&3
for _ in $(seq 300); do grep -q written "$fifo.out" 2>/dev/null && break; sleep 0.1; done
kill -KILL $writer; wait $writer 2>/dev/null || true
exec 3>&-
rm -f "$fifo" "$fifo.out"
[[ -s $data/ulma.db-wal ]] || fail "the fixture left no write-ahead log"

"$control/postinst" configure 0.9.0 >/dev/null

copy=$data/ulma.db.before-0.9.0
[[ -f $copy ]] || fail "no copy of the database was made before the upgrade"
[[ $(q "$copy" "PRAGMA user_version") == 0 ]] || fail "the copy is not of the older layout"
[[ $(q "$copy" "select group_concat(id || ':' || Vlaznost) from Analizy") == "5:123456,9:100000,12:87500" ]] ||
  fail "the copy lacks rows: $(q "$copy" "select group_concat(id) from Analizy")"
db=$data/ulma.db
[[ $(q "$db" "PRAGMA user_version") == "$current" ]] || fail "the upgraded database has the layout $(q "$db" "PRAGMA user_version")"
[[ $(q "$db" "select group_concat(id || ':' || Vlaznost || ':' || ifnull(dW, '-'), ' ') from Analizy order by id") == \
   "5:12.3456:0.15 9:10.0:- 12:8.75:0.03" ]] || fail "rows after the upgrade: $(q "$db" "select * from Analizy")"
[[ $(q "$db" "select Pr_name from product") == "Зерно O'Brien" ]] || fail "the product list changed"
[[ $(q "$db" "select value from perefset where key = 'com'") == /dev/ttyUSB0 ]] || fail "the settings changed"
[[ $(q "$db" "select count(*) from qryArxiv") == 3 ]] || fail "the archive view does not show the rows"
[[ $(stat -c '%G %a' "$db") == "voren8 660" ]] || fail "upgraded database: $(stat -c '%G %a' "$db")"
[[ $(stat -c '%G %a' "$copy") == "voren8 660" ]] || fail "the copy: $(stat -c '%G %a' "$copy")"
# An older install's folder (2775, group dialout, files 664) is closed up.
chgrp dialout "$data" "$data/ulma.db"; chmod 2775 "$data"; chmod 664 "$data/ulma.db"
"$control/postinst" configure 0.9.1 >/dev/null
[[ $(stat -c '%G %a' "$data") == "voren8 2770" ]] || fail "older folder not closed: $(stat -c '%G %a' "$data")"
[[ $(stat -c '%G %a' "$db") == "voren8 660" ]] || fail "older database not closed: $(stat -c '%G %a' "$db")"

# An operator's attack (any member of the group may replace the folder's
# files): links toward stand-ins of root's files, a crafted database of the
# operator's own, a dangling link where the database goes. Neither a first
# install nor an upgrade may follow one of them.
standin=$root/standin
mkdir -p "$standin"
printf 'root:$6$secret:19000:0:99999:7:::\n' >"$standin/shadow"; chmod 640 "$standin/shadow"
printf 'root:x:0:0:root:/root:/bin/bash\n' >"$standin/passwd"; chmod 644 "$standin/passwd"
fingerprint() { stat -c '%n %U %G %a %s' "$standin"/*; md5sum "$standin"/*; }
before=$(fingerprint)
rm -rf "$data"/ulma.db.before-*
ln -s "$standin/shadow" "$data/log.txt"
ln -s "$standin/ld.so.preload" "$data/dlog.log"
ln -s "$standin/passwd" "$data/ulma.db.before-0.9.2"
ln -s "$standin/passwd" "$data/ulma.db.before-0.9.2-wal"
chown 65534:65534 "$db"
"$control/postinst" configure 0.9.2 >/dev/null 2>&1 || true
[[ $(fingerprint) == "$before" ]] || fail "an upgrade changed a file outside the data folder: $(fingerprint)"
[[ ! -e $standin/ld.so.preload ]] || fail "an upgrade created a file through a planted link"
# The database itself a link toward root's file: left alone.
rm -f "$db"* "$data"/ulma.db.before-*
ln -s "$standin/passwd" "$db"
"$control/postinst" configure 0.9.3 >/dev/null 2>&1 || true
[[ $(fingerprint) == "$before" ]] || fail "an upgrade through a linked database changed: $(fingerprint)"
# A dangling link where a first install makes the database.
rm -f "$db"
ln -s "$standin/created-by-root" "$db"
"$control/postinst" configure "" >/dev/null 2>&1 || true
[[ ! -e $standin/created-by-root ]] || fail "a first install created the target of a dangling link"
[[ $(fingerprint) == "$before" ]] || fail "a first install changed: $(fingerprint)"
rm -f "$data"/log.txt "$data"/dlog.log "$db"
echo "check_upgrade: links planted in the data folder are never followed"

# An operator's private files in the folder (a crash report lists the
# processes) stay theirs alone: the scripts hand over the shared files only.
"$control/postinst" configure "" >/dev/null
for f in crash-signal.txt bugreport-20260101-100000-000.txt; do
  printf 'Processes:\n1 secret\n' >"$data/$f"; chown 65533:65533 "$data/$f"; chmod 600 "$data/$f"
done
"$control/postinst" configure 0.9.3 >/dev/null
for f in crash-signal.txt bugreport-20260101-100000-000.txt; do
  [[ $(stat -c '%u %a' "$data/$f") == "65533 600" ]] || fail "$f was opened to the group: $(stat -c '%U %a' "$data/$f")"
done
rm -f "$data"/crash-signal.txt "$data"/bugreport-*.txt "$data"/ulma.db.before-*

# The package's user runs with an environment and a session of its own:
# nothing of root's variables, no terminal. A stand-in ulma-db records what
# it was given.
tool=$root/usr/lib/voren8/ulma-db
mv "$tool" "$tool.real"
cat >"$tool" <<'TOOL'
#!/bin/sh
{ env; echo "tty=$(ps -o tty= -p $$ | tr -d ' ')"; echo "stdin=$(readlink /proc/self/fd/0)"; } >"${0%/*}/../../../var/lib/voren8/tool-env.$$"
exec "$0.real" "$@"
TOOL
chmod 755 "$tool"
VOREN8_ROOT_SECRET=yes HOME=/root "$control/postinst" configure 0.9.4 >/dev/null
mv "$tool.real" "$tool"
recorded=$(cat "$data"/tool-env.*)
rm -f "$data"/tool-env.* "$data"/ulma.db.before-*
[[ -n $recorded ]] || fail "the stand-in tool did not run"
! grep -q VOREN8_ROOT_SECRET <<<"$recorded" || fail "root's environment reached the package's user"
grep -qx 'HOME=/nonexistent' <<<"$recorded" || fail "HOME of the package's user: $(grep HOME <<<"$recorded")"
grep -qx 'tty=?' <<<"$recorded" || fail "the package's user has a terminal: $(grep tty= <<<"$recorded")"
grep -qx 'stdin=/dev/null' <<<"$recorded" || fail "the package's user reads root's input: $(grep stdin= <<<"$recorded")"
echo "check_upgrade: the package's user runs without root's environment or terminal; private files stay private"

# The copy the upgrade makes, of a FIFO that stands where the database was
# checked a moment before: refused at once, never waited on.
mkfifo "$data/fifo.db"
rc=0; timeout 20 "$root/usr/lib/voren8/ulma-db" backup "$data/fifo.db" "$data/fifo-copy.db" >/dev/null 2>&1 || rc=$?
rm -f "$data/fifo.db" "$data"/fifo-copy.db*
[[ $rc -ne 124 ]] || fail "the copy of the database waited on a FIFO"
[[ $rc -ne 0 ]] || fail "a FIFO was copied as a database"

# An operator swaps the database with a FIFO in a loop (an atomic exchange of
# the two names) while root upgrades: the scripts never wait on the FIFO.
if [[ $(uname -m) == x86_64 ]]; then
  mkfifo "$data/swap"
  perl -e '
    my ($a, $b) = @ARGV; my $end = time + 120;
    while (time < $end) { syscall(316, -100, $a, -100, $b, 2); }' "$db" "$data/swap" &
  swapper=$!
  hung=0
  for i in $(seq 12); do
    rc=0; timeout 30 "$control/postinst" configure "0.9.5-$i" >/dev/null 2>&1 || rc=$?
    [[ $rc -ne 124 ]] || hung=$((hung + 1))
  done
  kill $swapper; wait $swapper 2>/dev/null || true
  [[ -p $db ]] && perl -e 'syscall(316, -100, $ARGV[0], -100, $ARGV[1], 2)' "$db" "$data/swap"
  rm -f "$data/swap" "$data"/ulma.db.before-*
  [[ $hung -eq 0 ]] || fail "$hung of 12 upgrades hung on a FIFO swapped in for the database"
  [[ -f $db && ! -L $db ]] || fail "the database is no longer a regular file"
  [[ $(q "$db" "pragma quick_check") == ok ]] || fail "the database was damaged: $(q "$db" "pragma quick_check")"
  echo "check_upgrade: a FIFO swapped in for the database never holds an upgrade"
fi

# Removing keeps the archive, purging removes it.
"$control/postinst" configure "" >/dev/null
"$control/postinst" configure 0.9.4 >/dev/null
copy=$data/ulma.db.before-0.9.4
"$control/postrm" remove
[[ -f $db && -f $copy ]] || fail "removing the package removed the data"
"$control/postrm" purge
[[ ! -e $data ]] || fail "purging left the data folder"
echo "check_upgrade: an upgrade keeps the archive's rows (a copy first); removing keeps the data folder"
