#!/bin/sh
# Runs form1_long_line_bench.exe under Wine and Xvfb for growing line lengths, each run
# bounded, in a Wine prefix, home and XDG folders of its own that it removes again.
#
#   long_line_bench.sh BUILD/windows/win32/form1_long_line_bench.exe [SECONDS_PER_RUN]
#
# ORVELLA_BENCH_VARIANTS picks the boxes measured (all four unless set).
set -eu
bench=$(realpath "$1")
bound=${2:-120}
work=$(mktemp -d)
xvfb_pid=
cleanup() {
    WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
mkdir -p "$work/home" "$work/config" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
export GSETTINGS_BACKEND=memory WINEPREFIX="$work/prefix" WINEDEBUG=-all LANG=en_US.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=:$(cat "$work/display")
export DISPLAY
timeout 600 /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
timeout 600 /usr/lib/wine/wineserver -w
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
for font in /usr/share/wine/fonts/*; do ln -sf "$font" "$WINEPREFIX/drive_c/windows/Fonts/"; done
grep -m1 'model name' /proc/cpuinfo
/usr/lib/wine/wine64 --version
for variant in ${ORVELLA_BENCH_VARIANTS:-window edit edit-break-anywhere edit-no-wrap}; do
    for length in 10000 40000 100000 1000000 10000000; do
        if ! timeout "$bound" /usr/lib/wine/wine64 "$bench" "$length" "$variant"; then
            echo "$variant $length characters: not done within $bound s"
            break  # longer lines take longer still
        fi
    done
done
