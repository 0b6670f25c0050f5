#!/bin/sh
# Runs a command with a network of its own (only loopback, brought up here),
# started under `unshare --net`: the demo panel's fixed port and the X
# server's abstract sockets then belong to one test file alone, so test files
# run side by side and never meet a developer's own demo panel.
set -e
ip link set lo up
exec "$@"
