#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the same suite under
# AddressSanitizer and UBSan (the tmux tests on the sanitized programs too), and a short
# run of each fuzzer (keys, documents, DOS paths, datafile records, settings, numbers).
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

# The tmux tests against the sanitized programs (they find them through GLIMMER_DIST,
# build-asan/dist here). The crash signals stay the programs' own (the tests check that
# a crash gives the terminal back), and a sanitizer's report goes to a file rather than
# into a pane, where no test would read it.
reports="$PWD/build-asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
ASAN_OPTIONS="handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:log_path=$reports/asan" \
UBSAN_OPTIONS="print_stacktrace=1:log_path=$reports/ubsan" \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure -L tmux
if [ -n "$(ls -A "$reports")" ]; then
  cat "$reports"/*
  echo "sanitizer reports from the programs under tmux" >&2
  exit 1
fi

if command -v clang++ >/dev/null 2>&1; then
  cmake -S . -B build-fuzz "${gen[@]}" -DCMAKE_CXX_COMPILER=clang++ -DGLIMMER_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build build-fuzz -j "$jobs" --target fuzzers
  # A few seconds each; the corpus of each grows from run to run. Paths are absolute:
  # some targets work in a folder of their own.
  for target in fuzz_keys fuzz_text_reader fuzz_dos_paths fuzz_record fuzz_settings \
      fuzz_number; do
    corpus="$PWD/build-fuzz/corpus/$target"
    mkdir -p "$corpus"
    echo "-- $target"
    "./build-fuzz/fuzz/$target" -max_total_time=5 -max_len=12000 -print_final_stats=0 \
      -artifact_prefix="$PWD/build-fuzz/" "$corpus" 2>&1 | tail -n 2
  done
fi
echo "all test stages passed"
