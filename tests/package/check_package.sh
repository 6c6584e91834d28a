#!/usr/bin/env bash
# The Debian package of a build folder: built with cpack, its control data and
# file list checked, unpacked into a temporary root, its maintainer scripts run
# there (tests/package/check_upgrade.sh), and the unpacked program
# started offscreen from its read-only program folder: its database, log and
# lock go to the data folder, nothing into the program folder. Last, the
# distribution medium made of the package (tests/package/check_medium.sh).
#   tests/package/check_package.sh [BUILD_DIR]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

(cd "$BUILD" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/pkg/voren8_*_amd64.deb 2>/dev/null | head -1)
[[ -n $deb ]] || fail "no voren8_<version>_amd64.deb made"
echo "check_package: $(basename "$deb")"

info=$(dpkg-deb -I "$deb")
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
for need in libqt6core6 libqt6widgets6 libqt6serialport6 libqt6sql6-sqlite qt6-qpa-plugins qt6-translations-l10n; do
  grep -q "\b$need\b" <<<"$depends" || fail "Depends lacks $need: $depends"
done
recommends=$(sed -n 's/^ Recommends: //p' <<<"$info")
grep -q "\bbinutils\b" <<<"$recommends" || fail "Recommends lacks binutils (addr2line for crash reports): $recommends"
# Listed whole first: grep -q ending a pipe early would fail it under pipefail.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)
for script in postinst postrm; do
  grep -q "$script" <<<"$control" || fail "no $script in the package"
done

files=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for f in ./usr/lib/voren8/VOREN8 ./usr/lib/voren8/install ./usr/lib/voren8/ulma-db ./usr/lib/voren8/ulma-db-pdf \
         ./usr/lib/voren8/ring.wav ./usr/lib/voren8/clockidle.bmp ./usr/lib/voren8/voren8-datadir ./usr/bin/voren8 ./usr/bin/ulma-db \
         ./usr/share/applications/voren8.desktop ./usr/share/icons/hicolor/scalable/apps/voren8.svg; do
  grep -qx -- "$f" <<<"$files" || fail "the package lacks $f"
done

root=$work/root
dpkg -x "$deb" "$root"
# The maintainer scripts as packaged: a first install, an upgrade over an
# older database, removing and purging, all below the unpacked root.
dpkg-deb -e "$deb" "$work/control"
bash "$(dirname "$0")/check_upgrade.sh" "$root" "$work/control"
prog=$root/usr/lib/voren8
data=$root/var/lib/voren8
[[ $(cat "$prog/voren8-datadir") == /var/lib/voren8 ]] || fail "the program folder names another data folder"
# Inside the temporary root the data folder is the root's, as the package's
# own would be. As root the packaged postinst makes it (group voren8), and
# the program runs as an ordinary operator: a user of the groups voren8 and
# dialout only.
echo "$data" >"$prog/voren8-datadir"
operator=() who="its user"
if [[ $(id -u) -eq 0 ]]; then
  who="an operator of the groups voren8 and dialout"
  VOREN8_TEST_ROOT=$root "$work/control/postinst" configure "" >/dev/null
  chmod 755 "$work"
  operator=(setpriv --reuid=65534 --regid=65534
            --groups="$(getent group voren8 | cut -d: -f3),$(getent group dialout | cut -d: -f3)")
else
  mkdir -p "$data"
  "$prog/ulma-db" create --if-missing "$data/ulma.db"
fi
chmod -R a-w "$prog"
before=$(ls -A "$prog")
lock=$work/lock
mkdir -m 1777 "$lock"

# The operator writes a setting into the shared database.
"${operator[@]}" env HOME="$lock" "$prog/ulma-db" set com /dev/ttyUSB0 ||
  fail "the operator cannot write the database in the data folder"
"${operator[@]}" env HOME="$lock" QT_QPA_PLATFORM=offscreen VOREN_MESSAGES=stderr \
  timeout -s KILL 120 "$prog/VOREN8" >"$work/app.log" 2>&1 &
app=$!
# The database is open (in WAL mode) once its shared-memory file is there.
for _ in $(seq 600); do [[ -e $data/ulma.db-shm ]] && break; kill -0 $app 2>/dev/null || break; sleep 0.1; done
sleep 1
kill -0 $app 2>/dev/null || { cat "$work/app.log" >&2; fail "the installed program ended at start-up"; }
[[ $(stat -c %u "$data/ulma.db-shm") == "$(("${#operator[@]}" ? 65534 : $(id -u)))" ]] ||
  fail "the database was not opened by the program's user"
kill $app; wait $app 2>/dev/null || true
[[ -e $data/log.txt ]] || fail "no log.txt in the data folder"
# Nothing in the data folder is open to users outside the operators' group.
open_to_all=$(find "$data" -perm /o=rwx -printf '%m %p\n')
[[ -z $open_to_all ]] || fail "open to every user: $open_to_all"
if [[ ${#operator[@]} -gt 0 ]]; then
  [[ $(stat -c '%G %a' "$data/log.txt") == "voren8 660" ]] || fail "log.txt: $(stat -c '%G %a' "$data/log.txt")"
  # The single-instance lock of the installed program lies there as well.
  [[ $(stat -c '%G %a' "$data/VORENMutex.lock") == "voren8 660" ]] ||
    fail "the lock: $(stat -c '%G %a' "$data/VORENMutex.lock" 2>&1)"
fi
[[ -s $data/ulma.db ]] || fail "the database is not in the data folder"
[[ $("$prog/ulma-db" get "$data/ulma.db" com) == /dev/ttyUSB0 ]] || fail "the operator's setting is not in the database"
[[ $(ls -A "$prog") == "$before" ]] || fail "the program wrote into its own folder: $(ls -A "$prog")"
echo "check_package: the installed program, run by $who, keeps its data in the data folder"

# The distribution medium carrying this package (a few seconds).
bash "$(dirname "$0")/check_medium.sh" "$deb" "$BUILD"
