#!/usr/bin/env bash
# Makes the distribution medium of the software: a folder (and an ISO image
# when xorriso is there) holding the menu program `install`, the package
# setup/voren8_<version>_<arch>.deb, the user manual in document/, the
# leaflet in ad/, the web-site shortcut and a text on installing by hand.
#   scripts/medium.sh [--deb FILE] [--out DIR] [--iso FILE | --no-iso]
# --deb   the package to carry (default: built now with scripts/package.sh)
# --out   the medium folder (default: build/medium; made afresh)
# --iso   the image to write (default: build/voren8-<version>.iso)
# BUILD_DIR names the build folder (default: build).
set -euo pipefail
# Paths given are the caller's: made absolute before moving to the project.
abs() { realpath -m -- "$1"; }
deb="" out="" iso="" want_iso=1
while (($#)); do
  case $1 in
    --deb) deb=$(abs "$2"); shift 2 ;;
    --out) out=$(abs "$2"); shift 2 ;;
    --iso) iso=$(abs "$2"); shift 2 ;;
    --no-iso) want_iso=0; shift ;;
    *) echo "usage: scripts/medium.sh [--deb FILE] [--out DIR] [--iso FILE | --no-iso]" >&2; exit 2 ;;
  esac
done
[[ -z ${BUILD_DIR:-} ]] || BUILD_DIR=$(abs "$BUILD_DIR")
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
[[ -n $out ]] || out="$BUILD/medium"

if [[ -z $deb ]]; then
  deb=$(bash scripts/package.sh | tail -1)
fi
[[ -f $deb ]] || { echo "medium: no package $deb" >&2; exit 1; }
name=$(basename "$deb")
[[ $name =~ ^voren8_([^_]+)_([^_]+)\.deb$ ]] || { echo "medium: $name is not voren8_VERSION_ARCH.deb" >&2; exit 1; }
version=${BASH_REMATCH[1]}
[[ -n $iso ]] || iso="$BUILD/voren8-$version.iso"

cmake --build "$BUILD" -j"${JOBS:-2}" --target voren-menu voren-mkmanual >/dev/null

# The folder is made afresh, but only a medium made here before is ever
# removed: a mistyped --out must not wipe someone's files.
if [[ -e $out ]] && [[ -n $(ls -A "$out" 2>/dev/null) || ! -d $out ]]; then
  [[ -f $out/УСТАНОВКА.txt && -d $out/setup && -f $out/install ]] ||
    { echo "medium: $out exists and is not a medium folder; name another with --out" >&2; exit 1; }
fi
rm -rf "$out"
mkdir -p "$out/setup" "$out/document" "$out/ad"
install -m 755 -s "$BUILD/bin/install" "$out/install"
install -m 644 "$deb" "$out/setup/$name"
"$BUILD/bin/voren-mkmanual" docs/manual.md "$out/document/Руководство оператора.pdf"
"$BUILD/bin/voren-mkmanual" docs/leaflet.md "$out/ad/ВОРЕН-8 коротко.pdf"
printf '[InternetShortcut]\r\nURL=https://example.org/\r\n' >"$out/website.url"
# The menu program needs the Qt 6 libraries; a PC without them installs the
# package from a terminal.
cat >"$out/УСТАНОВКА.txt" <<TEXT
ВОРЕН-8 $version

Установка: запустите программу install и нажмите «Установка ПО».
Если install не запускается (на компьютере нет библиотек Qt 6), откройте
терминал в папке диска и выполните:

    sudo apt install ./setup/$name

Затем добавьте операторов в группу dialout: sudo adduser ИМЯ dialout
Руководство оператора: document/Руководство оператора.pdf
TEXT
echo "medium: $out"

if ((want_iso)); then
  if command -v xorriso >/dev/null; then
    rm -f "$iso"
    # Rock Ridge keeps the program executable and the names as they are,
    # Joliet serves systems that read only that.
    xorriso -as mkisofs -quiet -R -J -joliet-long -V "VOREN8_${version//[^0-9A-Za-z]/_}" -o "$iso" "$out"
    echo "medium: $iso"
  else
    echo "medium: no ISO image: xorriso is not installed (scripts/setup.sh installs it)" >&2
  fi
fi
