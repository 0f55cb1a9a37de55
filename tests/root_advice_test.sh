#!/usr/bin/env bash
# Without root and without sudo, scripts/install-deps.sh names the one command to run as root:
# itself with its own arguments (which keeps the database services from starting), never an
# apt-get line (which would not). A copy runs in a folder whose name needs quoting, as a user
# who is not root, with no package installed and no sudo on the PATH; then the command it
# printed is run by a stand-in for su, with a stand-in for the copy, which must be run with
# the same arguments.
#   root_advice_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source=$1
work=$2
rm -rf "$work"
folder="$work/it's a \$copy"
mkdir -p "$folder/scripts" "$work/bin"
# The tools the script uses before it asks for root, and stand-ins: a user id that is not 0,
# dpkg-query that knows no package, su that runs its -c command.
for tool in bash grep sort dirname basename cat; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
printf '#!/bin/sh\n[ "$1" = -u ] && { echo 1000; exit 0; }\nexec /usr/bin/id "$@"\n' >"$work/bin/id"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\n[ "$1" = -c ] || exit 99\nexec bash -c "$2"\n' >"$work/bin/su"
chmod +x "$work/bin/id" "$work/bin/dpkg-query" "$work/bin/su"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for arguments in "" "--run" "--package" "--chroot"; do
  read -ra given <<<"$arguments"
  cp "$source/scripts/install-deps.sh" "$folder/scripts/install-deps.sh"
  status=0
  PATH=$work/bin bash "$folder/scripts/install-deps.sh" "${given[@]}" 2>"$work/errors" || status=$?
  [ "$status" -eq 1 ] || fail "install-deps.sh $arguments: status $status, not 1"
  advice=$(grep -E '^  su -c ' "$work/errors" || true)
  if [ -z "$advice" ] || grep -q apt-get "$work/errors"; then
    fail "install-deps.sh $arguments: no su -c line of the script itself:"
    cat "$work/errors"
    continue
  fi
  # The stand-in records how it was run; the printed line is run as a shell would run it.
  printf '#!/bin/sh\nprintf "%%s|" "$0" "$@" >"%s/ran"\n' "$work" >"$folder/scripts/install-deps.sh"
  chmod +x "$folder/scripts/install-deps.sh"
  rm -f "$work/ran"
  PATH=$work/bin bash -c "$advice" || fail "install-deps.sh $arguments: the printed command fails: $advice"
  expected="$folder/scripts/install-deps.sh|"
  [ -z "$arguments" ] || expected+="$arguments|"
  if [ "$(cat "$work/ran" 2>/dev/null)" = "$expected" ]; then
    echo "ok: install-deps.sh $arguments advises: $advice"
  else
    fail "install-deps.sh $arguments: the printed command ran '$(cat "$work/ran" 2>/dev/null)', not '$expected'"
  fi
done
rm -rf "$work"
[ "$failures" -eq 0 ]
