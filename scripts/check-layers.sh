#!/usr/bin/env bash
# Fails unless a build folder has at least one test of each layer named:
#   bash scripts/check-layers.sh <build folder> <label>...
# A layer whose tools or sources went missing would otherwise pass `ctest -L`
# with no test at all. Run it after the build (the GoogleTest programs list
# their tests once they are built).
set -euo pipefail
build=$1
shift
missing=()
for label in "$@"; do
  listing=$(ctest --test-dir "$build" -N -L "^${label}\$") || { echo "check-layers: ctest cannot list $build" >&2; exit 1; }
  count=$(sed -n 's/^Total Tests: *\([0-9]*\)$/\1/p' <<<"$listing")
  if [ -z "$count" ] || [ "$count" -eq 0 ]; then
    missing+=("$label")
  else
    echo "check-layers: $build: $label: $count tests"
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "check-layers: $build has no test of the layer(s): ${missing[*]}" >&2
  exit 1
fi
