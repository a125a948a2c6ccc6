#!/usr/bin/env bash
# Formats, in the working tree, the lines changed since the format base (tools/format-base)
# with .clang-format; lines nobody changed stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/format-common.sh
format_require_base format-changed
git clang-format-14 --binary clang-format-14 --style file --force "$format_base" -- "${format_paths[@]}"
