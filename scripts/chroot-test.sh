#!/usr/bin/env bash
# Runs CI's entry point (.ci/run) as root in a new Debian 12 (bookworm) made by debootstrap
# (variant minbase, nothing else installed), on a fresh clone of this repository's committed
# HEAD: the proof that scripts/install-deps.sh installs everything the programs and the tests
# need. Needs root and Debian's mirror; takes some minutes (7.5 with ORVELLA_JOBS=5 on the
# 15 cores of the team's machine), most of them the test suite.
#   scripts/chroot-test.sh [FOLDER]   (default build/chroot; the folder is made anew)
#   ORVELLA_REVISION=REV  another commit than HEAD
#   ORVELLA_JOBS=N        parallel jobs inside (default nproc)
#   ORVELLA_MIRROR=URL    the Debian mirror (default http://deb.debian.org/debian)
# The chroot runs in a mount namespace of its own: proc, sys, dev, dev/pts, a new dev/shm, a
# tmpfs /run and /tmp are mounted there alone and are unmounted on any exit, also when the
# script is killed (the namespace ends with its last process); a PID namespace ends every
# process left running inside (a database, a display, wineserver) with the run.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = --inside ]; then
  # In the new namespaces, as their first process: mount, run, unmount.
  root=$2
  mounted=()
  unmount_all() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
      umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"
    done
  }
  trap unmount_all EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  # Nothing mounted here reaches the machine's own mounts.
  mount --make-rprivate /
  mount_at() {  # mount_at TARGET MOUNT_ARGUMENTS...
    local target=$root$1
    shift
    mount "$@" "$target"
    mounted+=("$target")
  }
  mount_at /proc -t proc proc
  mount_at /sys -t sysfs -o ro sysfs
  # The machine's devices, read-only as a folder: nothing in the chroot removes or adds a node.
  mount_at /dev --bind /dev
  mount -o remount,bind,ro "$root/dev"
  mount_at /dev/pts --bind /dev/pts
  mount_at /dev/shm -t tmpfs -o mode=1777,nosuid,nodev tmpfs
  mount_at /run -t tmpfs -o mode=755,nosuid,nodev tmpfs
  mount_at /tmp -t tmpfs -o mode=1777,nosuid,nodev tmpfs
  # A root login's environment on a new machine: no locale, no display, no XDG folders.
  status=0
  chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin ${ORVELLA_JOBS:+ORVELLA_JOBS=$ORVELLA_JOBS} \
    bash -c 'cd /root/orvella-beacon && bash .ci/run' || status=$?
  exit "$status"
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "debootstrap, chroot and mount need root: run it as root," >&2
  printf "  su -c '%q'\n" "$repo/scripts/chroot-test.sh${1:+ $1}" >&2
  exit 1
fi
root=$(realpath -m "${1:-$repo/build/chroot}")
mirror=${ORVELLA_MIRROR:-http://deb.debian.org/debian}
started=$SECONDS
step() { echo "== $* ($((SECONDS - started)) s)"; }

"$repo/scripts/install-deps.sh" --chroot
# A folder with something mounted in it is never removed: rm would reach into the mounts.
if findmnt -rn -o TARGET | grep -q "^$root\(/\|$\)"; then
  echo "chroot-test.sh: something is mounted under $root; unmount it first" >&2
  exit 1
fi
rm -rf "$root"
mkdir -p "$root"

step "debootstrap bookworm into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -n 30 "$root.debootstrap.log"; exit 1; }
# Debian's own sources of a new installation, and the machine's name server.
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb ${mirror%/debian}/debian-security bookworm-security main
EOF
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
# The machine's own certificate authorities (a proxy's, where its network passes through one),
# which the chroot's ca-certificates takes into its store when the test set-up installs it.
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp -L /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
fi

revision=$(git -C "$repo" rev-parse --verify "${ORVELLA_REVISION:-HEAD}^{commit}")
step "a fresh clone of ${revision:0:7}"
git clone --quiet --no-local --no-checkout "$repo" "$root/root/orvella-beacon"
git -C "$root/root/orvella-beacon" checkout --quiet --detach "$revision"

step "bash .ci/run as root in the chroot"
status=0
unshare --mount --pid --fork "$repo/scripts/chroot-test.sh" --inside "$root" || status=$?
if [ "$status" -eq 0 ]; then
  step "passed"
else
  step "FAILED with status $status"
fi
exit "$status"
