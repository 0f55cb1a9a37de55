#!/usr/bin/env bash
# Configuring without the check tools works, and skips each of their checks with a message;
# with ORVELLA_REQUIRE_CHECK_TOOLS (as CI configures) a missing tool stops the configuration.
# The tools are hidden by keeping CMake out of the folders that hold programs.
#   check_tools_test.sh SOURCE_DIR WORK_DIR GENERATOR MAKE_PROGRAM CXX_COMPILER
set -euo pipefail
source=$1
work=$2
hide=(-G "$3" -DCMAKE_MAKE_PROGRAM="$4" -DCMAKE_CXX_COMPILER="$5"
      "-DCMAKE_IGNORE_PATH=/usr/local/bin;/usr/bin;/bin;/usr/local/sbin;/usr/sbin;/sbin")
failures=0
rm -rf "$work"
if cmake -S "$source" -B "$work/optional" "${hide[@]}" >"$work.optional.log" 2>&1; then
  echo "ok: configures without the check tools"
else
  echo "FAIL: configuring without the check tools failed:"; tail -n 20 "$work.optional.log"; failures=$((failures + 1))
fi
for check in "the Windows resource check" "the desktop entry check" "the AppStream metainfo check" \
             "the manual page check" "the Debian package check" "the source format check" \
             "the complexity check"; do
  if grep -q "not found: $check is skipped" "$work.optional.log"; then
    echo "ok: says that $check is skipped"
  else
    echo "FAIL: no message that $check is skipped"; failures=$((failures + 1))
  fi
done
if cmake -S "$source" -B "$work/required" "${hide[@]}" -DORVELLA_REQUIRE_CHECK_TOOLS=ON >"$work.required.log" 2>&1; then
  echo "FAIL: configured without the check tools although they are required"; failures=$((failures + 1))
elif grep -q "is missing, which the" "$work.required.log"; then
  echo "ok: a required check tool that is missing stops the configuration"
else
  echo "FAIL: the configuration stopped for another reason:"; tail -n 20 "$work.required.log"; failures=$((failures + 1))
fi
rm -rf "$work" "$work.optional.log" "$work.required.log"
[ "$failures" -eq 0 ]
