#!/bin/sh
# Runs a command in the fresh mount and network namespace that `unshare
# --mount --net` made, with the installed system at <root> made usable for
# chroot: the kernel's file systems, and the host's /tmp, where the desktop's
# X and bus sockets and the throw-away home are. Nothing mounted here is seen
# outside, and all of it goes when the command ends.
#   in_namespace.sh <root> <command...>
set -e
root=$1
shift
ip link set lo up
# GLib resolves names one address family at a time with AI_ADDRCONFIG, and
# glibc then finds no IPv4 host name while 127.0.0.1 is the only address: a
# second loopback address counts as configured.
ip addr add 127.0.0.2/8 dev lo
mount --make-rprivate /
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --rbind /sys "$root/sys"
mount --bind /tmp "$root/tmp"
exec "$@"
