#!/usr/bin/env bash
# Builds the tree in build/ (or $1) and runs every test. Extra CMake options may follow.
# Prints how long the configure, build and test phases took; with VL_PHASE_LOG set, also
# appends those lines to that file.
set -euo pipefail
dir=${1:-build}
shift || true
cd "$(dirname "$0")/.."

phase() {
  local name="$dir: $1" start=$SECONDS status=0
  shift
  "$@" || status=$?
  local line
  line=$(printf '%-24s %3d:%02d%s' "$name" $(((SECONDS - start) / 60)) $(((SECONDS - start) % 60)) \
    "$([ "$status" -eq 0 ] || echo "  (failed)")")
  echo "== $line"
  if [ -n "${VL_PHASE_LOG:-}" ]; then echo "$line" >> "$VL_PHASE_LOG"; fi
  return "$status"
}

phase configure cmake -S . -B "$dir" -G Ninja "$@"
phase build cmake --build "$dir" -j"$(nproc)"
phase test ctest --test-dir "$dir" -j"$(nproc)" --output-on-failure
