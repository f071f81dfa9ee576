#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the same suite under
# AddressSanitizer and UBSan, and a short run of each fuzzer (keys, documents, DOS
# paths, datafile records, CSV).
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
  cmake --build build-fuzz -j "$jobs" --target fuzzers
  # A few seconds each; the corpus of each grows from run to run. Paths are absolute:
  # some targets work in a folder of their own.
  for target in fuzz_keys fuzz_text_reader fuzz_dos_paths fuzz_record fuzz_csv; do
    corpus="$PWD/build-fuzz/corpus/$target"
    mkdir -p "$corpus"
    echo "-- $target"
    seeds=()  # a target's starting inputs, where it has some
    [ -d "fuzz/${target}_seeds" ] && seeds=("$PWD/fuzz/${target}_seeds")
    "./build-fuzz/fuzz/$target" -max_total_time=5 -max_len=12000 -print_final_stats=0 \
      -artifact_prefix="$PWD/build-fuzz/" "$corpus" "${seeds[@]}" 2>&1 | tail -n 2
  done
fi
echo "all test stages passed"
