#!/usr/bin/env bash
# Starts the program as scripts/run.sh does, on a virtual X display, so that a
# person or a script can look at it and click through it without a screen:
#   scripts/ui-session.sh start [DISPLAY_NUMBER]   (default 99; prints the display)
#   scripts/ui-session.sh shot FILE.png [TITLE]    screenshot of the whole display, or of the
#                                                  window of that title (a modal dialog reads
#                                                  black in a capture of the whole Xvfb display)
#   scripts/ui-session.sh stop
# Clicks and keys: DISPLAY=:99 xdotool mousemove X Y click 1 / type TEXT / key Return.
# The simulator's control line is in $STATE/run.log (VOREN_UI_STATE names
# another state folder, for two sessions side by side).
set -euo pipefail
cd "$(dirname "$0")/.."
STATE=${VOREN_UI_STATE:-/tmp/voren-ui-session}
# The packages (Xvfb, openbox, xdotool, xwd) come from scripts/setup.sh's list.
for t in Xvfb openbox xdotool xwd; do
  command -v "$t" >/dev/null || { echo "$t is missing: run scripts/setup.sh --packages-only" >&2; exit 1; }
done
case ${1:-} in
  start)
    n=${2:-99}
    mkdir -p "$STATE"
    mkdir -p "$STATE/xdg"; chmod 0700 "$STATE/xdg"
    Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp >"$STATE/xvfb.log" 2>&1 &
    echo $! >"$STATE/xvfb.pid"
    for _ in $(seq 50); do DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
    # A window manager, so that windows get activated, focused and decorated
    # as on a desktop.
    DISPLAY=":$n" XDG_RUNTIME_DIR="$STATE/xdg" setsid openbox >"$STATE/openbox.log" 2>&1 &
    echo $! >"$STATE/openbox.pid"
    DISPLAY=":$n" XDG_RUNTIME_DIR="$STATE/xdg" setsid bash scripts/run.sh >"$STATE/run.log" 2>&1 &
    echo $! >"$STATE/run.pid"
    for _ in $(seq 100); do DISPLAY=":$n" xdotool search --name "ВОРЕН" >/dev/null 2>&1 && break; sleep 0.3; done
    echo ":$n" >"$STATE/display"
    echo "DISPLAY=:$n"; grep -m1 "Simulator control" "$STATE/run.log" || true ;;
  shot)
    export DISPLAY; DISPLAY=$(cat "$STATE/display")
    if [[ -n ${3:-} ]]; then
      w=$(xdotool search --onlyvisible --name "^$3\$" | tail -1)
      [[ -n $w ]] || { echo "no window titled $3" >&2; exit 1; }
      xwd -id "$w" -silent | python3 scripts/xwd2png.py "${2:?file}"
    else
      xwd -root -silent | python3 scripts/xwd2png.py "${2:?file}"
    fi ;;
  stop)
    [[ -f $STATE/run.pid ]] && kill -- -"$(cat "$STATE/run.pid")" 2>/dev/null || true
    [[ -f $STATE/openbox.pid ]] && kill "$(cat "$STATE/openbox.pid")" 2>/dev/null || true
    [[ -f $STATE/xvfb.pid ]] && kill "$(cat "$STATE/xvfb.pid")" 2>/dev/null || true
    rm -rf "$STATE" ;;
  *) echo "usage: $0 start [N] | shot FILE.png | stop" >&2; exit 2 ;;
esac
