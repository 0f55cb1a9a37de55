#!/usr/bin/env bash
# Takes docs/screenshot.png: the real program under Xvfb with a beacon line typed in.
# Needs a build (the release preset), openbox, x11-utils and imagemagick.
#   scripts/screenshot.sh [PROGRAM [LIMITS.toml OUTPUT.png]]
# With LIMITS.toml the program is started with --limits, and the picture, OUTPUT.png, shows
# the tool tip of the Battery Voltage box too.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/release/app/orvella-beacon}
limits=${2:-}
output=${3:-docs/screenshot.png}
frame='F1A101620345678.50000-2345678.901+4567890.123-3456789.01200000012.345-0000001.25000000000.0002552551000025-01200000100-999'

export DISPLAY=:${SCREENSHOT_DISPLAY:-91}
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 0.5
# Openbox draws its own button set whatever the window asks for; this one shows the window
# as it asks to be decorated: icon, title and close button.
rc=$(mktemp --suffix=.xml)
cat >"$rc" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><titleLayout>NLC</titleLayout></theme>
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
</openbox_config>
XML
openbox --config-file "$rc" >/dev/null 2>&1 &
wm=$!
trap 'kill $wm $xvfb 2>/dev/null || true; rm -f "$rc"' EXIT
sleep 0.5
LANG=en_US.UTF-8 "$program" ${limits:+--limits "$limits"} &
app=$!
window=$(xdotool search --sync --onlyvisible --name 'Orvella Beacon Message Converter')
sleep 0.3
xdotool key Tab
xdotool type --delay 2 "$frame"
sleep 0.5
mkdir -p docs
# The window manager's frame around the window, so that the title bar is in the picture.
frame_window=$(xwininfo -children -id "$window" | awk '/Parent window id/{print $4}')
if [ -z "$limits" ]; then
  import -window "$frame_window" "$output"
else
  # The tool tip is a window of its own, over the window: the screen where the frame lies.
  xdotool mousemove --window "$window" 370 66
  sleep 1.5
  geometry=$(xwininfo -id "$frame_window" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width/{w=$2} /Height/{h=$2} END {print w "x" h "+" x "+" y}')
  import -window root -crop "$geometry" +repage "$output"
fi
xdotool key alt+F4
wait "$app"
