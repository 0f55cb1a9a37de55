#!/usr/bin/env bash
# The real program as a screen reader meets it: under Xvfb, with a private session bus and
# the AT-SPI bus started here and accessibility switched on as a screen reader does, the
# window's objects are read and a beacon line entered through the bus. Everything started
# here is stopped again.
#
#   accessibility_session_test.sh PROGRAM [LIMITS.toml]
# With LIMITS.toml, that file is the user's default limits file, and the check expects the
# states it gives the sample frame in the boxes' descriptions.
set -euo pipefail
program=$1
limits=${2:-}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
# Settings, caches and runtime files stay in the work folder: the home folder is not touched,
# and GSettings keeps what is set (toolkit-accessibility among them) in memory.
mkdir -m 0700 "$work/home" "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_DATA_HOME=$work/home/.local/share XDG_STATE_HOME=$work/home/.local/state
export XDG_RUNTIME_DIR=$work/runtime GSETTINGS_BACKEND=memory
if [ -n "$limits" ]; then
  mkdir -p "$XDG_CONFIG_HOME/orvella"
  cp "$limits" "$XDG_CONFIG_HOME/orvella/limits.toml"
  export ORVELLA_EXPECT_LIMITS=1
fi
pids=()
cleanup() {
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

wait_for_file() {  # wait_for_file FILE: until it has content, up to 5 s
  for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.05; done
  echo "FAIL: $1 stayed empty"
  return 1
}

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for_file "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"

# A session bus of this test's own: nothing of a desktop session is needed or touched.
exec 4>"$work/bus"
dbus-daemon --session --nofork --nosyslog --print-address=4 >"$work/dbus.log" 2>&1 &
pids+=($!)
wait_for_file "$work/bus"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/at-spi.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 && break
  sleep 0.05
done
# What a screen reader sets when it starts; the program turns its accessibility on for it.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null

LANG=en_US.UTF-8 "$program" >"$work/program.log" 2>&1 &
pids+=($!)

status=0
/usr/bin/python3 "$here/accessibility_check.py" || status=$?
[ "$status" -eq 0 ] || cat "$work/program.log"
exit "$status"
