#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ (or $1) and runs each for half of
# about a minute in total ($FUZZ_SECONDS) from a seed corpus of one input per logger model
# and a full DS1925L image: fuzz_datafile (the whole file: cipher, check, snapshot, CSV and
# PDF report) and fuzz_datafile_csv (the drivers' decoding and the CSV export alone, fast
# enough to try images of every size). Any crash, hang or leak fails the run.
# Extra CMake options may follow the folder.
set -euo pipefail
dir=${1:-build-fuzz}
shift || true
seconds=${FUZZ_SECONDS:-60}
cd "$(dirname "$0")/.."
cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVL_BUILD_FUZZERS=ON -DVL_BUILD_BENCHMARKS=OFF "$@"
cmake --build "$dir" -j"$(nproc)" --target fuzz_datafile fuzz_datafile_csv fuzz_seeds
seeds="$dir/fuzz-seeds"
rm -rf "$seeds" && mkdir -p "$seeds"
# The program's diagnostic lines stay off, as in the tests: the seeds are read from the
# emulated bus, whose session says its every step.
export QT_LOGGING_RULES='*.debug=false'
"$dir/fuzz/fuzz_seeds" "$seeds"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
# The largest input: a family code and the largest image a data file holds.
max_len=$(( 129536 + 1 ))
each=$(( (seconds + 1) / 2 ))
for target in fuzz_datafile fuzz_datafile_csv; do
  corpus="$dir/fuzz-corpus-$target"
  rm -rf "$corpus" && mkdir -p "$corpus"
  (cd "$dir" && "./fuzz/$target" -max_total_time="$each" -timeout=60 -rss_limit_mb=4096 \
    -max_len="$max_len" -print_final_stats=1 "$(basename "$corpus")" "$(basename "$seeds")")
done
