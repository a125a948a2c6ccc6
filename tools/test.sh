#!/usr/bin/env bash
# Builds the tree in build/ (or $1) and runs every test. Extra CMake options may follow.
set -euo pipefail
dir=${1:-build}
shift || true
cd "$(dirname "$0")/.."
cmake -S . -B "$dir" -G Ninja "$@"
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" -j"$(nproc)" --output-on-failure
