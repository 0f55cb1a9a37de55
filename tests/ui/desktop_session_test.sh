#!/usr/bin/env bash
# The real program as a person uses it: started under Xvfb with a window manager, a beacon
# line typed in with xdotool, the focus moved with Tab, boxes copied with Ctrl+C and read
# back with xclip, the window closed with Alt+F4, and the exit status checked.
#
#   desktop_session_test.sh PROGRAM [DESKTOP_ENTRY]
set -euo pipefail
program=$1
desktop_entry=${2:-}
frame='F1A101620345678.50000-2345678.901+4567890.123-3456789.01200000012.345-0000001.25000000000.0002552551000025-01200000100-999'
failures=0
passes=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then
    echo "ok: $1"
    passes=$((passes + 1))
  else
    echo "FAIL: $1: expected '$2', got '$3'"
    failures=$((failures + 1))
  fi
}

work=$(mktemp -d)
# Settings, caches and runtime files stay in the work folder: the home folder is not touched,
# and GSettings keeps what is set (toolkit-accessibility among them) in memory.
mkdir -m 0700 "$work/home" "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_DATA_HOME=$work/home/.local/share XDG_STATE_HOME=$work/home/.local/state
export XDG_RUNTIME_DIR=$work/runtime GSETTINGS_BACKEND=memory
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
wm=$!
cleanup() { kill "$wm" "$xvfb" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done

LANG=en_US.UTF-8 "$program" &
app=$!
# Searching while Qt creates and drops its helper windows can fail: retry for up to 10 s.
window=
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name 'Tamrik - Orvella Beacon Message Converter  V\. 1\.1' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.05
done
[ -n "$window" ] || { echo "FAIL: the window did not appear"; exit 1; }
for _ in $(seq 100); do [ "$(xdotool getwindowfocus)" == "$window" ] && break; sleep 0.05; done
if [ -n "$desktop_entry" ]; then
  # Docks match the window to its desktop entry by the class part of WM_CLASS.
  wm_class=$(xprop -id "$window" WM_CLASS | sed 's/.*= "[^"]*", "\([^"]*\)"/\1/')
  check "StartupWMClass is the window's class" "$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")" "$wm_class"
fi

copy_focused_box() {
  xdotool key ctrl+a ctrl+c
  sleep 0.2
  xclip -o -selection clipboard
}

# The caret starts in Text1(0): typing there changes nothing.
xdotool type --delay 1 'xyz'
check "Text1(0) refuses typing" "" "$(copy_focused_box 2>/dev/null || true)"

xdotool key Tab
xdotool type --delay 1 "$frame"
sleep 0.3
check "Text2 holds the typed line" "$frame" "$(copy_focused_box)"

xdotool key Tab  # Text1(1)
check "Text1(1) mode" "A" "$(copy_focused_box)"
xdotool key shift+Tab shift+Tab  # back over Text2 to Text1(0)
check "Text1(0) satellite" "ORVE1" "$(copy_focused_box)"
for _ in $(seq 14); do xdotool key Tab; done  # Text2, Text1(1) .. Text1(13)
check "Text1(13) 5 V bus" "4.28" "$(copy_focused_box)"
for _ in $(seq 7); do xdotool key Tab; done  # .. Text1(19), Text3
check "Text3 UTC time" "1/27/2011 12:01:18 AM UTC" "$(copy_focused_box)"
xdotool key Tab
check "Tab wraps to Text1(0)" "ORVE1" "$(copy_focused_box)"

hints=$(xprop -id "$window" _MOTIF_WM_HINTS | sed 's/.*= //')
decorations=$(echo "$hints" | cut -d, -f3)
check "no minimise or maximise decoration" 0 $(( decorations & 0x60 ))
functions=$(echo "$hints" | cut -d, -f2)
check "no resize handle on the fixed-size window" 0 $(( decorations & 0x04 ))
check "no resize function offered" 0 $(( functions & 0x02 ))
check "moving and closing offered" 36 $(( functions & 0x24 ))
size=$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
check "client size" "622x277" "$size"

xdotool key alt+F4
status=0
timeout 10 tail --pid="$app" -f /dev/null || true
wait "$app" || status=$?
check "exit status after Alt+F4" 0 "$status"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
