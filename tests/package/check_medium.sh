#!/usr/bin/env bash
# The distribution medium made by scripts/medium.sh from a package: its
# files, a manual and a leaflet that are PDFs with our text, the menu program
# started from the medium folder itself listing them and finding the package
# for "Установка ПО" (handed to a stand-in installer on PATH, or the command
# printed when there is none), and the ISO image holding the same with the
# menu still executable.
#   tests/package/check_medium.sh DEB [BUILD_DIR]
set -euo pipefail
deb=$(realpath -- "$1")
BUILD=$(cd "${2:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_medium: $*" >&2; exit 1; }

medium=$work/medium
iso=$work/medium.iso
BUILD_DIR=$BUILD bash "$here/../../scripts/medium.sh" --deb "$deb" --out "$medium" --iso "$iso" \
  >"$work/medium.log" 2>&1 || { cat "$work/medium.log" >&2; fail "scripts/medium.sh failed"; }

name=$(basename "$deb")
manual="$medium/document/Руководство оператора.pdf"
leaflet="$medium/ad/ВОРЕН-8 коротко.pdf"
[[ -x $medium/install ]] || fail "no executable install on the medium"
[[ -f $medium/setup/$name ]] || fail "no setup/$name on the medium"
cmp -s "$deb" "$medium/setup/$name" || fail "the package on the medium differs from $deb"
[[ -f $medium/website.url && -f $medium/УСТАНОВКА.txt ]] || fail "no website.url or УСТАНОВКА.txt"
grep -qF "sudo apt install ./setup/$name" "$medium/УСТАНОВКА.txt" || fail "УСТАНОВКА.txt lacks the command"
for pdf in "$manual" "$leaflet"; do
  [[ $(head -c 5 "$pdf") == %PDF- ]] || fail "$pdf is not a PDF"
done
# Lines broken by the layout are joined again.
text=$(pdftotext "$manual" - | tr -s '\n ' '  ')
for phrase in "Руководство оператора" "Установка ПО" "Начать работу" "Закончить измерения" "Экспорт в Excel" \
              "sudo adduser"; do
  grep -qF "$phrase" <<<"$text" || fail "the manual's text lacks «$phrase»"
done
grep -qF "Возможности" <<<"$(pdftotext "$leaflet" -)" || fail "the leaflet has no text"

# The renderer leaves no file behind when it fails.
rc=0; "$BUILD/bin/voren-mkmanual" "$work/missing.md" "$work/x.pdf" 2>/dev/null || rc=$?
[[ $rc == 1 && ! -e $work/x.pdf ]] || fail "voren-mkmanual on a missing text: exit $rc"
rc=0; "$BUILD/bin/voren-mkmanual" "$here/../../docs/manual.md" "$work/no-such-folder/x.pdf" 2>/dev/null || rc=$?
[[ $rc == 1 ]] || fail "voren-mkmanual into a missing folder: exit $rc"

# The menu started from the medium: its own folder is the medium.
run_menu() { env -u VOREN_MEDIUM QT_QPA_PLATFORM=offscreen PATH="$1" "$medium/install" "${@:2}"; }
mkdir -p "$work/nobin" "$work/bin"
[[ $(run_menu "$work/nobin" --list document) == "Руководство оператора" ]] || fail "the menu does not list the manual"
[[ $(run_menu "$work/nobin" --list ad) == "ВОРЕН-8 коротко" ]] || fail "the menu does not list the leaflet"
rc=0
message=$(run_menu "$work/nobin" --setup 2>&1 >/dev/null) || rc=$?
[[ $rc == 1 ]] || fail "--setup without an installer ended with $rc"
grep -qF "sudo apt install $medium/setup/$name" <<<"$message" || fail "--setup did not give the command: $message"

printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"$0.args"\n' >"$work/bin/gdebi-gtk"
chmod +x "$work/bin/gdebi-gtk"
run_menu "$work/bin" --setup >/dev/null || fail "--setup did not start the installer"
for _ in $(seq 200); do [[ -s $work/bin/gdebi-gtk.args ]] && break; sleep 0.1; done
[[ $(cat "$work/bin/gdebi-gtk.args" 2>/dev/null) == "$medium/setup/$name" ]] ||
  fail "the installer got: $(cat "$work/bin/gdebi-gtk.args" 2>/dev/null)"

if command -v xorriso >/dev/null; then
  files=$(xorriso -indev "$iso" -find / -type f 2>/dev/null)
  for f in "'/install'" "'/setup/$name'" "'/document/Руководство оператора.pdf'" "'/ad/ВОРЕН-8 коротко.pdf'"; do
    grep -qxF "$f" <<<"$files" || fail "the image lacks $f: $files"
  done
  xorriso -osirrox on -indev "$iso" -extract /install "$work/from-iso" >/dev/null 2>&1
  [[ -x $work/from-iso ]] || fail "the menu program in the image is not executable"
else
  echo "check_medium: xorriso missing, the image is not checked"
fi
echo "check_medium: the medium holds the menu, $name, the manual and the leaflet; the menu finds the package"
