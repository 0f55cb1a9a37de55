#!/usr/bin/env bash
# Builds the Debian package from a build folder, inspects its files and dependencies, and
# unpacks it into a scratch root, where the installed orvella-decode must decode a frame.
#   check_package.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0
check() {  # check NAME CONDITION...
  local name=$1
  shift
  if "$@"; then echo "ok: $name"; passes=$((passes + 1)); else echo "FAIL: $name"; failures=$((failures + 1)); fi
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
package=$(ls "$work"/out/orvella-beacon_1.00_*.deb)
echo "package: $(basename "$package")"

dpkg-deb -c "$package" | awk '{print $6}' | sed 's|^\./|/|' > "$work/files"
for path in /usr/bin/orvella-beacon /usr/bin/orvella-decode /usr/bin/orvella-chart \
            /usr/share/applications/orvella-beacon.desktop \
            /usr/share/icons/hicolor/64x64/apps/orvella-beacon.png \
            /usr/share/metainfo/orvella-beacon.metainfo.xml \
            /usr/share/man/man1/orvella-beacon.1.gz /usr/share/man/man1/orvella-decode.1.gz \
            /usr/share/man/man1/orvella-chart.1.gz; do
  check "package holds $path" grep -qx "$path" "$work/files"
done
check "nothing outside /usr" bash -c "! grep -v '^/usr' '$work/files' | grep -v '^/$' | grep -q ."

depends=$(dpkg-deb -f "$package" Depends)
echo "Depends: $depends"
for dependency in fonts-liberation qt6-qpa-plugins libqt6widgets6 libqt6gui6 libqt6charts6 libqt6svg6 libc6 libstdc++6; do
  check "depends on $dependency" grep -q "$dependency" <<<"$depends"
done
check "version 1.00" test "$(dpkg-deb -f "$package" Version)" == "1.00"

dpkg -x "$package" "$work/root"
frame='F1A101620345678.50000-2345678.901+4567890.123-3456789.01200000012.345-0000001.25000000000.0002552551000025-01200000100-999'
decoded=$(printf '%s\n' "$frame" | "$work/root/usr/bin/orvella-decode" --format=csv | tail -n1)
check "installed orvella-decode decodes a frame" grep -q '^-,1,,full,,ORVE1,' <<<"$decoded"
check "installed manual page reads" bash -c "zcat '$work/root/usr/share/man/man1/orvella-decode.1.gz' | grep -q 'EXIT STATUS'"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
