#!/usr/bin/env bash
# scripts/check-layers.sh on this build: it passes for the layers the build
# has, and fails, naming it, for a layer with no test.
#   layer_check_test.sh <source folder> <build folder>
set -uo pipefail
source=$1
build=$2
check="$source/scripts/check-layers.sh"
bash "$check" "$build" core build >/dev/null || { echo "the check fails a build that has core and build tests" >&2; exit 1; }
output=$(bash "$check" "$build" core no-such-layer 2>&1)
status=$?
[ "$status" -ne 0 ] || { echo "the check passed a build without tests of no-such-layer" >&2; exit 1; }
grep -q "no-such-layer" <<<"$output" || { echo "the check's failure does not name the layer: $output" >&2; exit 1; }
# A label that only contains the name of one is no layer of that name.
output=$(bash "$check" "$build" cor 2>&1) && { echo "the check took core's tests for a layer cor" >&2; exit 1; }
echo "the layer check passes the build's layers and fails a missing one"
