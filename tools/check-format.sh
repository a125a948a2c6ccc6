#!/usr/bin/env bash
# Fails, printing the diff that would mend them, when lines changed since the format base
# (tools/format-base; the working tree counts, committed or not) do not follow .clang-format.
# tools/format-changed.sh applies that diff.
#
# Usage: tools/check-format.sh [--require-base]
# Without the base commit in the clone it skips, unless --require-base is given or CI=true is
# set: then it fails, since a clone for CI holds the whole history.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/format-common.sh
require=
case "${1:-}" in
  '') ;;
  --require-base) require=require ;;
  *) echo "usage: tools/check-format.sh [--require-base]" >&2; exit 2 ;;
esac
format_require_base check-format "$require"
# git clang-format-14 exits 0 whether or not it found something; its diff tells.
out=$(git clang-format-14 --binary clang-format-14 --style file --diff "$format_base" -- "${format_paths[@]}")
if ! grep -q '^diff ' <<< "$out"; then
  echo "check-format: changed lines follow .clang-format"
  exit 0
fi
echo "$out"
echo "check-format: the lines above do not follow .clang-format; tools/format-changed.sh mends them" >&2
exit 1
