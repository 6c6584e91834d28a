#!/usr/bin/env bash
# Proves that the set-up's package list is complete: configures the project
# with CMake's trace, finds the Debian package of every file under /usr that
# the configure step read, and fails, naming the package, when it is neither
# in scripts/setup.sh's list nor a dependency of those packages (recommends
# and suggests are not installed, so they do not count).
#   scripts/check-packages.sh                 check the list as it stands
#   scripts/check-packages.sh --without PKG   check the list less PKG (the
#                                              check must then name PKG)
set -euo pipefail
cd "$(dirname "$0")/.."

without=()
while (($#)); do
  case $1 in
    --without) without+=("$2"); shift 2 ;;
    *) echo "usage: $0 [--without PKG]..." >&2; exit 2 ;;
  esac
done

mapfile -t listed < <(scripts/setup.sh --print-packages)
pkgs=()
for p in "${listed[@]}"; do
  skip=0
  for w in "${without[@]}"; do [[ $p == "$w" ]] && skip=1; done
  ((skip)) || pkgs+=("$p")
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 1. Every file the configure step read (a fresh build folder, the build's own options).
cmake -S . -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOREN_WERROR=ON \
      --trace-expand --trace-format=json-v1 --trace-redirect="$work/trace.json" >"$work/configure.log" 2>&1 || {
  cat "$work/configure.log" >&2
  echo "check-packages: configuring failed (above)" >&2
  exit 1
}
grep -o '"file":"[^"]*"' "$work/trace.json" | sed 's/^"file":"//; s/"$//' | grep '^/usr/' | sort -u >"$work/files"
# The compiler and the tools the configure step ran are read too.
for tool in cmake c++ cc g++ make pkg-config; do
  t=$(command -v "$tool" 2>/dev/null) && readlink -f "$t" >>"$work/files"
done
sort -u -o "$work/files" "$work/files"

# 2. The package of each file: one look through dpkg's file lists, then the
#    files not found there through their link targets.
owners_of() { # file with paths -> "package path" lines
  grep -H -x -F -f "$1" /var/lib/dpkg/info/*.list 2>/dev/null \
    | sed -E 's|^/var/lib/dpkg/info/([^:/]+)(:[a-z0-9]+)?\.list:|\1 |' || true
}
owners_of "$work/files" >"$work/owners"
cut -d' ' -f2- "$work/owners" | sort -u >"$work/owned"
comm -23 "$work/files" "$work/owned" | while read -r f; do readlink -f "$f"; done | sort -u >"$work/links"
[[ -s $work/links ]] && owners_of "$work/links" >>"$work/owners"
cut -d' ' -f1 "$work/owners" | sort -u >"$work/needed"

# 3. What the list brings: the packages and all their dependencies.
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "${pkgs[@]}" 2>/dev/null \
  | sed -E 's/^ *(\|?(Pre)?Depends: )?//; s/[<>]//g; s/:.*$//' | sort -u >"$work/brought"
printf '%s\n' "${pkgs[@]}" >>"$work/brought"
sort -u -o "$work/brought" "$work/brought"

missing=$(comm -23 "$work/needed" "$work/brought")
echo "check-packages: configure read $(wc -l <"$work/files") files under /usr from $(wc -l <"$work/needed") packages"
if [[ -n $missing ]]; then
  for m in $missing; do
    echo "check-packages: package $m is read by the configure step but the set-up does not install it, e.g.:" >&2
    grep "^$m " "$work/owners" | head -3 | sed 's/^[^ ]* /    /' >&2
  done
  exit 1
fi
echo "check-packages: every one comes with the set-up's list"
