#!/usr/bin/env bash
# The README's test command on a clean machine: a minimal Debian 12 root
# (debootstrap minbase: nothing but what scripts/bootstrap then installs), the
# committed sources copied in, and `scripts/test` run there as root with no
# LANG, LC_* or LANGUAGE at all (the C locale), as a bare container or a
# build machine runs it. Takes over an hour (packages, the three builds, every
# test); needs root, debootstrap and a Debian mirror.
#
#   tests/check/clean_root.sh ROOT_DIR [MIRROR] [-- SCRIPTS_TEST_ARGUMENTS...]
#
# ROOT_DIR must not exist yet; it is left in place (its log in
# ROOT_DIR/clean_root.log) for a look at what failed. Exits with the status of
# scripts/test.
set -euo pipefail

usage() {
    echo "usage: $0 ROOT_DIR [MIRROR] [-- SCRIPTS_TEST_ARGUMENTS...]" >&2
    exit 2
}
[ $# -ge 1 ] || usage
root="$(realpath -m "$1")"
shift
mirror="http://deb.debian.org/debian"
if [ $# -ge 1 ] && [ "$1" != "--" ]; then
    mirror="$1"
    shift
fi
if [ $# -ge 1 ]; then
    [ "$1" = "--" ] || usage
    shift
fi
[ "$(id -u)" -eq 0 ] || { echo "clean_root: run as root (debootstrap, chroot, mounts)" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "clean_root: debootstrap is missing (apt-get install debootstrap)" >&2; exit 2; }
[ ! -e "$root" ] || { echo "clean_root: $root exists; give a new folder" >&2; exit 2; }
here="$(cd "$(dirname "$0")/../.." && pwd)"

mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[$i]}" 2>/dev/null || true
    done
}
trap cleanup EXIT
mount_in() { # mount_in TARGET MOUNT ARGUMENTS...
    local target="$root$1"
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounted+=("$target")
}

debootstrap --variant=minbase bookworm "$root" "$mirror"
echo "deb $mirror bookworm main" > "$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The committed sources, as a fresh clone has them (no build folders).
mkdir -p "$root/src/quillmere"
git -C "$here" archive HEAD | tar -x -C "$root/src/quillmere"

mount_in /proc -t proc proc
mount_in /sys -t sysfs sys
mount_in /dev --bind /dev
mount_in /dev/pts -t devpts devpts
mount_in /dev/shm -t tmpfs -o mode=1777 shm
mount_in /tmp -t tmpfs -o mode=1777 tmp

echo "clean_root: scripts/test in $root with no LANG (log: $root/clean_root.log)"
set +e
chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    TERM=dumb /bin/bash -c 'cd /src/quillmere && scripts/test "$@"' clean_root "$@" 2>&1 | tee "$root/clean_root.log"
status=${PIPESTATUS[0]}
set -e
echo "clean_root: scripts/test ended with status $status"
exit "$status"
