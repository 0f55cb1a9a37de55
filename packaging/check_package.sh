#!/usr/bin/env bash
# Makes the Debian package from a build that is already built, with the README's command
# (cpack -G DEB in the build folder), inspects its files and dependencies, runs lintian on it
# with every tag shown, and unpacks it into a scratch root, where the installed orvella-decode
# must decode a frame.
#   check_package.sh BUILD_DIR WORK_DIR APP_ID
set -euo pipefail
# The release, written out here by hand: the package's version, every program's --version and
# every manual page must name it, and it must sort after the first release, 1.00, so that
# installing the package over that one replaces it.
version=1.10
build=$1
work=$2
app_id=$3
rm -rf "$work/root"
mkdir -p "$work"
failures=0
passes=0
check() {  # check NAME CONDITION...
  local name=$1
  shift
  if "$@"; then echo "ok: $name"; passes=$((passes + 1)); else echo "FAIL: $name"; failures=$((failures + 1)); fi
}

rm -f "$build"/orvella-beacon_*.deb
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { tail -n 50 "$work/cpack.log"; exit 1; }
package=$(ls "$build"/orvella-beacon_*.deb)
echo "package: $(basename "$package")"

dpkg-deb -c "$package" | awk '{print $6}' | sed 's|^\./|/|' > "$work/files"
for path in /usr/bin/orvella-beacon /usr/bin/orvella-decode /usr/bin/orvella-chart \
            "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml" \
            /usr/share/icons/hicolor/scalable/apps/orvella-beacon.svg \
            /usr/share/doc/orvella-beacon/copyright /usr/share/doc/orvella-beacon/changelog.gz \
            /usr/share/man/man1/orvella-beacon.1.gz /usr/share/man/man1/orvella-decode.1.gz \
            /usr/share/man/man1/orvella-chart.1.gz /usr/share/doc/orvella-beacon/examples/limits.toml \
            /usr/bin/orvella-serve /usr/share/man/man1/orvella-serve.1.gz /lib/systemd/system/orvella-serve@.service \
            /usr/share/doc/orvella-beacon/console-api.md /usr/share/orvella-beacon/console/pages/now \
            /usr/share/orvella-beacon/console/js/now.js /usr/share/orvella-beacon/console/vendor/uPlot.esm.js \
            /usr/share/orvella-beacon/console/vendor/topojson-client.min.js \
            /usr/share/orvella-beacon/console/vendor/land-50m.json; do
  check "package holds $path" grep -qx "$path" "$work/files"
done
for size in 16 22 24 32 48 64 128 256; do
  check "package holds the ${size}x$size icon" grep -qx "/usr/share/icons/hicolor/${size}x$size/apps/orvella-beacon.png" "$work/files"
done
check "nothing outside /usr but the systemd unit" bash -c \
  "! grep -v '^/usr' '$work/files' | grep -vxE '/|/lib/|/lib/systemd/|/lib/systemd/system/|/lib/systemd/system/orvella-serve@.service' | grep -q ."
check "no maintainer script enables the unit" bash -c "! dpkg-deb -I '$package' | grep -qE 'postinst|preinst'"
check "the console's files are only its own: no npm package's sources or manifests" bash -c \
  "! grep '^/usr/share/orvella-beacon/console/' '$work/files' | grep -qE 'node_modules|package(-lock)?\.json|\.ts\$|\.map\$'"

depends=$(dpkg-deb -f "$package" Depends)
echo "Depends: $depends"
for dependency in fonts-liberation fonts-dejavu-core qt6-qpa-plugins libqt6widgets6 libqt6gui6 libqt6charts6 libqt6svg6 libc6 libstdc++6; do
  check "depends on $dependency" grep -q "$dependency" <<<"$depends"
done
check "file name orvella-beacon_${version}_amd64.deb" test "$(basename "$package")" == "orvella-beacon_${version}_amd64.deb"
check "version $version" test "$(dpkg-deb -f "$package" Version)" == "$version"
check "name orvella-beacon, as 1.00's" test "$(dpkg-deb -f "$package" Package)" == orvella-beacon
check "version after 1.00: it replaces the first release" dpkg --compare-versions "$(dpkg-deb -f "$package" Version)" gt 1.00
check "changelog's first entry is $version" bash -c "dpkg-deb --fsys-tarfile '$package' |
  tar -xO ./usr/share/doc/orvella-beacon/changelog.gz | zcat | head -n1 | grep -qF 'orvella-beacon ($version) '"

# Every tag, pedantic and experimental ones too; none may be found.
lintian -EIL +pedantic --no-cfg --no-override "$package" >"$work/lintian.log" 2>&1 || true
grep -v 'running with root privileges is not recommended' "$work/lintian.log" >"$work/lintian.tags" || true
cat "$work/lintian.tags"
check "lintian finds nothing" test ! -s "$work/lintian.tags"

dpkg -x "$package" "$work/root"
frame='F1A101620345678.50000-2345678.901+4567890.123-3456789.01200000012.345-0000001.25000000000.0002552551000025-01200000100-999'
decoded=$(printf '%s\n' "$frame" | "$work/root/usr/bin/orvella-decode" --format=csv | tail -n1)
check "installed orvella-decode decodes a frame" grep -q '^-,1,,,full,,ORVE1,' <<<"$decoded"
limits=$work/root/usr/share/doc/orvella-beacon/examples/limits.toml
header=$(printf '%s\n' "$frame" | "$work/root/usr/bin/orvella-decode" --format=csv --limits "$limits" | head -n1)
check "installed orvella-decode reads the sample limits file" grep -q ',limits,raw' <<<"$header"
check "the sample limits file names the Linux default file" grep -qF '~/.config/orvella/limits.toml' "$limits"
check "the sample limits file has no Windows part" bash -c "! grep -qE 'APPDATA|\\{\$' '$limits'"
check "installed manual page reads" bash -c "zcat '$work/root/usr/share/man/man1/orvella-decode.1.gz' | grep -q 'EXIT STATUS'"
# The installed console over an archive of one frame, on a free loopback port: its Now page
# from the installed files, and the frame's entry.
serves_archive() {
  local archive=$work/console.db pid port page now
  rm -f "$archive"
  printf '%s\n' "$frame" | "$work/root/usr/bin/orvella-decode" --archive="$archive" >/dev/null 2>&1
  "$work/root/usr/bin/orvella-serve" --listen=127.0.0.1:0 "$archive" >"$work/serve.out" 2>&1 &
  pid=$!
  for _ in $(seq 50); do grep -q 'http://127.0.0.1:' "$work/serve.out" && break; sleep 0.1; done
  port=$(grep -o 'http://127.0.0.1:[0-9]*' "$work/serve.out" | cut -d: -f3)
  page=$(curl -s "http://127.0.0.1:$port/now")
  now=$(curl -s "http://127.0.0.1:$port/api/now")
  kill "$pid"
  wait "$pid" || return 1
  grep -q '/js/now.js' <<<"$page" && grep -q '"satellite":"ORVE1"' <<<"$now"
}
check "installed orvella-serve finds its files and serves an archive" serves_archive
for program in orvella-beacon orvella-decode orvella-chart orvella-serve; do
  check "$program --version names $version" bash -c \
    "'$work/root/usr/bin/$program' --version | head -n1 | grep -qx '$program $version'"
  check "$program(1) names $version" bash -c \
    "zcat '$work/root/usr/share/man/man1/$program.1.gz' | head -n1 | grep -qF '\"$program $version\"'"
done
check "orvella-decode(1) is the Linux page, without the Windows parts" bash -c \
  "zcat '$work/root/usr/share/man/man1/orvella-decode.1.gz' | grep -qF '.SH ARCHIVE' &&
   ! zcat '$work/root/usr/share/man/man1/orvella-decode.1.gz' | grep -qF 'limits\\-sample'"
entry=$work/root/usr/share/applications/$app_id.desktop
check "desktop entry tries the installed program" grep -qx 'TryExec=orvella-beacon' "$entry"
check "metainfo launches the desktop entry" grep -q "<launchable type=\"desktop-id\">$app_id.desktop<" \
  "$work/root/usr/share/metainfo/$app_id.metainfo.xml"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
