#!/usr/bin/env bash
# A release configuration without Debian's flags (a plain
# `cmake -DCMAKE_BUILD_TYPE=Release`, as any release build may be made)
# still makes a web process extension that names the C library among its
# NEEDED entries, as lintian asks of every shared object
# (library-not-linked-against-libc): Debian's GCC links with --as-needed,
# and the optimised module calls nothing of libc directly.
#   plain_release_test.sh <source folder> <build folder>
set -euo pipefail
source=$1 build=$2
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELIKENT_START_URL= -DPELIKENT_TEST_TRUSTED_CERT= \
  -DPELIKENT_BUILD_TESTS=OFF -DPELIKENT_BUILD_BENCHMARKS=OFF -DPELIKENT_BUILD_FUZZERS=OFF >/dev/null
cmake --build "$build" --target pelikent_web_process -j"${PELIKENT_JOBS:-2}" >/dev/null
module="$build/web-process/pelikent-web-process.so"
needed=$(readelf --dynamic "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo "$module needs: $(echo $needed)"
if ! grep -qx 'libc\.so\.6' <<<"$needed"; then
  echo "FAIL: the web process extension of a plain release build is not linked against libc" >&2
  exit 1
fi
echo "ok: linked against libc"
