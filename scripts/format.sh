#!/usr/bin/env bash
# The C++ sources in the style of .clang-format (Debian's clang-format 14):
#   bash scripts/format.sh            formats every tracked C/C++ file in place
#   bash scripts/format.sh --check    changes nothing; lists the files that are
#                                     not formatted and fails when there is one
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
case "${1:-}" in
  --check) check=true ;;
  "") ;;
  *) echo "usage: format.sh [--check]" >&2; exit 2 ;;
esac

formatter=$(command -v clang-format-14 || command -v clang-format || true)
[ -n "$formatter" ] || { echo "format: clang-format is missing (scripts/setup.sh installs it)" >&2; exit 1; }
# Another version formats some constructs differently: the check would
# judge the tree by rules it was not written to.
version=$("$formatter" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
[ "$version" = 14 ] || { echo "format: $formatter is version $version, the tree's style is clang-format 14's" >&2; exit 1; }

mapfile -t files < <(git ls-files -- '*.c' '*.h' '*.cpp' '*.hpp')
[ ${#files[@]} -gt 0 ] || { echo "format: no C/C++ file found (not a git checkout?)" >&2; exit 1; }

if ! $check; then
  "$formatter" -i --style=file -- "${files[@]}"
  exit 0
fi
unformatted=()
for file in "${files[@]}"; do
  "$formatter" --style=file --dry-run --Werror -- "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  printf '%s\n' "${unformatted[@]}"
  echo "format: ${#unformatted[@]} of ${#files[@]} files are not formatted (bash scripts/format.sh formats them)" >&2
  exit 1
fi
echo "format: ${#files[@]} files formatted"
