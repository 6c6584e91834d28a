#!/usr/bin/env bash
# Starts the program as scripts/run.sh does, on a virtual X display, so that a
# person or a script can look at it and click through it without a screen:
#   scripts/ui-session.sh start [DISPLAY_NUMBER]   (default 99; prints the display)
#   scripts/ui-session.sh shot FILE.png            screenshot of the whole display
#   scripts/ui-session.sh stop
# Clicks and keys: DISPLAY=:99 xdotool mousemove X Y click 1 / type TEXT / key Return.
# The simulator's control line is in /tmp/voren-ui-session/run.log.
set -euo pipefail
cd "$(dirname "$0")/.."
STATE=/tmp/voren-ui-session
need=()
for p in xvfb xauth xdotool imagemagick x11-utils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if ((${#need[@]})); then
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
case ${1:-} in
  start)
    n=${2:-99}
    mkdir -p "$STATE"
    Xvfb ":$n" -screen 0 1280x900x24 >"$STATE/xvfb.log" 2>&1 &
    echo $! >"$STATE/xvfb.pid"
    sleep 1
    DISPLAY=":$n" setsid bash scripts/run.sh >"$STATE/run.log" 2>&1 &
    echo $! >"$STATE/run.pid"
    for _ in $(seq 100); do DISPLAY=":$n" xdotool search --name "ВОРЕН" >/dev/null 2>&1 && break; sleep 0.3; done
    echo ":$n" >"$STATE/display"
    echo "DISPLAY=:$n"; grep -m1 "Simulator control" "$STATE/run.log" || true ;;
  shot)
    DISPLAY=$(cat "$STATE/display") import -window root "${2:?file}" ;;
  stop)
    [[ -f $STATE/run.pid ]] && kill -- -"$(cat "$STATE/run.pid")" 2>/dev/null || true
    [[ -f $STATE/xvfb.pid ]] && kill "$(cat "$STATE/xvfb.pid")" 2>/dev/null || true
    rm -rf "$STATE" ;;
  *) echo "usage: $0 start [N] | shot FILE.png | stop" >&2; exit 2 ;;
esac
