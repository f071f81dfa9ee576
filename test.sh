#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the same suite under
# AddressSanitizer and UBSan, and short runs of the key-decoder and CSV-reader fuzzers.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)

cmake -S . -B build "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure

cmake -S . -B build-asan "${gen[@]}" -DCMAKE_BUILD_TYPE=Debug -DGLIMMER_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure -LE tmux

if command -v clang++ >/dev/null 2>&1; then
  cmake -S . -B build-fuzz "${gen[@]}" -DCMAKE_CXX_COMPILER=clang++ -DGLIMMER_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build build-fuzz -j "$jobs" --target fuzz_keys fuzz_csv
  mkdir -p build-fuzz/corpus build-fuzz/corpus-csv
  ./build-fuzz/fuzz/fuzz_keys -max_total_time=20 -print_final_stats=0 build-fuzz/corpus 2>&1 | tail -n 3
  ./build-fuzz/fuzz/fuzz_csv -max_total_time=10 -print_final_stats=0 build-fuzz/corpus-csv \
    fuzz/csv_seeds 2>&1 | tail -n 3
fi
echo "all test stages passed"
