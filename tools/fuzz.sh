#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ (or $1) and runs the logger data
# file target for about a minute ($FUZZ_SECONDS) from a seed corpus of one input per logger
# model. Any crash, hang or leak fails the run. Extra CMake options may follow the folder.
set -euo pipefail
dir=${1:-build-fuzz}
shift || true
seconds=${FUZZ_SECONDS:-60}
cd "$(dirname "$0")/.."
cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVL_BUILD_FUZZERS=ON -DVL_BUILD_BENCHMARKS=OFF "$@"
cmake --build "$dir" -j"$(nproc)" --target fuzz_datafile fuzz_seeds
corpus="$dir/fuzz-corpus"
rm -rf "$corpus" && mkdir -p "$corpus"
"$dir/fuzz/fuzz_seeds" "$corpus"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
(cd "$dir" && ./fuzz/fuzz_datafile -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
  -max_len=129537 -print_final_stats=1 "fuzz-corpus")
