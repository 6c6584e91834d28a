#!/usr/bin/env bash
# Runs a command in an X session of its own: Xvfb on a free display with a
# big screen, the openbox window manager (unless --no-wm), its own
# XDG_RUNTIME_DIR, the xcb platform. Exits 77 (CTest: skipped) with a message
# when no X server can be started here, except under CI, where that fails.
#   xsession.sh [--no-wm] [--screen WIDTHxHEIGHT] -- COMMAND [ARGS...]
set -uo pipefail
wm=openbox
screen=1600x1200
while [[ $# -gt 0 && $1 != -- ]]; do
  case $1 in
    --no-wm) wm="" ;;
    --screen) screen=$2; shift ;;
    *) echo "xsession.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[[ ${1:-} == -- ]] && shift

no_x() {
  if [[ ${CI:-} == true ]]; then
    echo "xsession.sh: $1 (the set-up installs Xvfb and openbox)" >&2
    exit 1
  fi
  echo "xsession.sh: desktop test skipped: $1" >&2
  exit 77
}
command -v Xvfb >/dev/null || no_x "no Xvfb"
command -v xdotool >/dev/null || no_x "no xdotool"
command -v xprop >/dev/null || no_x "no xprop"
[[ -z $wm ]] || command -v "$wm" >/dev/null || no_x "no $wm"

run=$(mktemp -d)
chmod 0700 "$run"
xvfb_pid="" wm_pid=""
cleanup() {
  [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$run"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$run/display" 2>"$run/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $run/display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -s $run/display ]] || no_x "Xvfb did not start: $(tail -n 3 "$run/xvfb.log" 2>/dev/null)"
export DISPLAY=":$(tr -d '[:space:]' <"$run/display")"
export XDG_RUNTIME_DIR="$run"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

if [[ -n $wm ]]; then
  HOME="$run" openbox --sm-disable >"$run/wm.log" 2>&1 &
  wm_pid=$!
  # The manager is in charge once it names itself on the root window.
  for _ in $(seq 100); do
    [[ -n $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -o 'window id') ]] && break
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$wm_pid" 2>/dev/null || no_x "$wm did not start: $(tail -n 3 "$run/wm.log")"
  export VOREN_DESKTOP_WM="$wm"
fi

"$@"
