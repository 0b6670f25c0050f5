#!/usr/bin/env bash
# Installs the package into a fresh Debian system and runs it there, as root:
#   install_test.sh <package.deb> <test file>
# 1. debootstrap makes a minimal system of the host's release (minbase);
# 2. apt installs the package from the file, so what it depends on comes
#    from Debian's archive through the Depends field alone; the package
#    itself is removed again, leaving the system it needs;
# 3. the test file runs in a mount and network namespace of its own, where
#    that system has /proc, /dev, /sys and the host's /tmp (the desktop's
#    sockets and the throw-away home), and installs, runs and removes it;
# 4. the system is deleted.
# The archive is the one the host's apt uses; PELIKENT_DEBIAN_MIRROR picks another.
set -euo pipefail
package=$1
test_file=$2
here=$(cd "$(dirname "$0")" && pwd)

[ "$(id -u)" -eq 0 ] || { echo "install_test: needs root (debootstrap, chroot, mounts)" >&2; exit 1; }
[ -f "$package" ] || { echo "install_test: no package at $package" >&2; exit 1; }
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=$(bash "$here/../../scripts/debian-archive.sh")

root=$(mktemp -d /var/tmp/pelikent-root.XXXXXX)
log="$root.log"
cleanup() {
  # The namespace's mounts went with it; --one-file-system keeps rm inside
  # the system should one ever remain.
  rm -rf --one-file-system "$root"
  rm -f "$log"
}
trap cleanup EXIT

step() {
  local what=$1
  shift
  local started=$SECONDS
  if ! "$@" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "install_test: $what failed" >&2
    exit 1
  fi
  echo "install_test: $what: $((SECONDS - started)) s"
}

# The archive is reached over the network: one more try when it fails on the way.
bootstrap() {
  debootstrap --variant=minbase "$suite" "$root" "$mirror" ||
    { rm -rf --one-file-system "${root:?}"/* && debootstrap --variant=minbase "$suite" "$root" "$mirror"; }
}
step "debootstrap $suite (minbase)" bootstrap
# What the Debian installer writes, and debootstrap does not.
[ -e "$root/etc/hosts" ] || printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
cp "$package" "$root/var/tmp/"
in_root=/var/tmp/$(basename "$package")
step "the dependencies from the archive" \
  chroot "$root" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o Acquire::Retries=3 install -y --no-install-recommends "$in_root"
step "the package removed again" chroot "$root" dpkg --purge pelikent
echo "install_test: the system takes $(du -sh --one-file-system "$root" | cut -f1)"

PELIKENT_ROOT=$root PELIKENT_PACKAGE_IN_ROOT=$in_root \
  unshare --mount --net -- sh "$here/in_namespace.sh" "$root" \
  "$here/../support/dbus/private-session.sh" node --test "$test_file"
