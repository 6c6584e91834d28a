#!/usr/bin/env bash
# Starts the program as scripts/run.sh does, on a virtual X display, so that a
# person or a script can look at it and click through it without a screen:
#   scripts/ui-session.sh start [DISPLAY_NUMBER]   (default 99; prints the display)
#   scripts/ui-session.sh shot FILE.png            screenshot of the whole display: Xvfb's own
#                                                  frame buffer, what a monitor would show (asking
#                                                  the server for the pixels, as xwd does, reads
#                                                  some windows, modal dialogs among them, black)
#   scripts/ui-session.sh stop
# Clicks and keys: DISPLAY=:99 xdotool mousemove X Y click 1 / type TEXT / key Return.
# The simulator's control line is in $STATE/run.log (VOREN_UI_STATE names
# another state folder, for two sessions side by side).
set -euo pipefail
cd "$(dirname "$0")/.."
STATE=${VOREN_UI_STATE:-/tmp/voren-ui-session}
# The packages (Xvfb, openbox, xdotool) come from scripts/setup.sh's list.
for t in Xvfb openbox xdotool; do
  command -v "$t" >/dev/null || { echo "$t is missing: run scripts/setup.sh --packages-only" >&2; exit 1; }
done
case ${1:-} in
  start)
    n=${2:-99}
    mkdir -p "$STATE"
    mkdir -p "$STATE/xdg"; chmod 0700 "$STATE/xdg"
    mkdir -p "$STATE/fb"
    Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp -fbdir "$STATE/fb" >"$STATE/xvfb.log" 2>&1 &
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
    python3 scripts/xwd2png.py "${2:?file}" <"$STATE/fb/Xvfb_screen0" ;;
  stop)
    [[ -f $STATE/run.pid ]] && kill -- -"$(cat "$STATE/run.pid")" 2>/dev/null || true
    [[ -f $STATE/openbox.pid ]] && kill "$(cat "$STATE/openbox.pid")" 2>/dev/null || true
    [[ -f $STATE/xvfb.pid ]] && kill "$(cat "$STATE/xvfb.pid")" 2>/dev/null || true
    rm -rf "$STATE" ;;
  *) echo "usage: $0 start [N] | shot FILE.png | stop" >&2; exit 2 ;;
esac
