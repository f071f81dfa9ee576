#!/usr/bin/env bash
# Builds everything and runs every test, in stages:
#   build     the normal build and every test but the CUPS ones
#   cups      the tests that print through the CUPS capture queue (tools/cups-capture)
#   package   the Debian package: built, installed with dpkg -i, run, removed (root)
#   sanitize  the same suite built with AddressSanitizer and UBSan, the tmux tests
#             on the sanitized programs too
#   fuzz      each libFuzzer target (fuzz/fuzz_*.cpp) for GLIMMER_FUZZ_SECONDS (5),
#             as many at a time as there are processors
#   tidy      clang-tidy (.clang-tidy) over every source of the build and the fuzz
#             targets; a finding fails it
#   format    clang-format --dry-run --Werror over the tree (GLIMMER_FORMAT_CHECK=0
#             leaves it out)
#   bench     the benchmarks with anchors (print, F10 in a tmux pane, merge, the CSV
#             reader, label stock, F2, the renderer's bytes): figures printed, each the median of interleaved pairs
#             with min and max (GLIMMER_BENCH_PAIRS, 5 here); a bench whose output is
#             not the bytes it should be fails the stage (GLIMMER_BENCH=0 leaves it out)
#
# In CI (CI set, or --ci) warnings are errors and a stage that cannot run fails;
# elsewhere a stage that cannot run says why and the others go on.
# tools/setup.sh test installs what the stages need first.
set -euo pipefail
cd "$(dirname "$0")"

ci=0
case "${CI:-}" in "" | 0 | false) ;; *) ci=1 ;; esac
format=${GLIMMER_FORMAT_CHECK:-1}
for arg in "$@"; do
  case "$arg" in
    --ci) ci=1 ;;
    --format) format=1 ;;
    *) echo "usage: ./test.sh [--ci] [--format]" >&2; exit 2 ;;
  esac
done
# deb_test.sh and the tests read CI too. A labels folder of the user's is never where a
# test works.
if [ "$ci" = 1 ]; then export CI=true; fi
unset GLIMMER_LABELS

jobs=$(nproc 2>/dev/null || echo 2)
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
werror=OFF
[ "$ci" = 1 ] && werror=ON
# The bench stage needs the benchmarks, also in a build folder that `setup.sh run` made
# without tests: there the cache keeps GLIMMER_BENCH off when testing is turned on later.
bench_build=ON
[ "${GLIMMER_BENCH:-1}" = 0 ] && bench_build=OFF
skipped=()

# Each stage's wall-clock time, told at the end.
stage_times=()
current=""
stage_end() { [ -z "$current" ] || stage_times+=("$current $((SECONDS - started))s"); }
stage() {
  stage_end
  current=${1%%:*}
  started=$SECONDS
  echo
  echo "==== $1"
}
# GLIMMER_STAGES, when set, names which of the stages after build, cups and package run
# (.ci/run's second pass, as another user, runs none of them: they do not depend on who
# runs them).
chosen() {
  case " ${GLIMMER_STAGES-sanitize fuzz tidy format bench} " in
    *" $1 "*) return 0 ;;
  esac
  echo "stage $1 left out: not in GLIMMER_STAGES"
  return 1
}
# A stage that cannot run: a failure in CI, a note elsewhere.
cannot_run() {
  if [ "$ci" = 1 ]; then
    echo "stage $1 FAILED: $2 (a skipped stage is a failure in CI)" >&2
    exit 1
  fi
  echo "stage $1 skipped: $2"
  skipped+=("$1")
}

# ---- build ----------------------------------------------------------------------------
stage "build: normal build and tests"
cmake -S . -B build "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DGLIMMER_BENCH=$bench_build -DGLIMMER_WERROR=$werror \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure -LE cups

# ---- cups -----------------------------------------------------------------------------
# The capture queue "labels" must hand back a job byte for byte, to the user who printed
# it, before the CUPS tests are worth running: each of them would only skip. Like the
# tests, the probe names the queue: the machine's default printer is never used.
stage "cups: printing through the CUPS capture queue"
cups_ready() {
  command -v lp >/dev/null 2>&1 || { echo "lp is not installed (cups-client)"; return 1; }
  lpstat -r 2>/dev/null | grep -q "scheduler is running" ||
    { echo "no CUPS scheduler is running"; return 1; }
  lpstat -v labels 2>/dev/null | grep -q "labels: capture:" ||
    { echo "no capture queue labels"; return 1; }
  [ -d /var/tmp/capture ] || { echo "no capture folder /var/tmp/capture"; return 1; }
  local probe="glimmer test.sh probe $$ $(date +%s%N)"
  printf '%s\r\n' "$probe" | lp -d labels -s -o raw 2>/dev/null ||
    { echo "lp -d labels failed"; return 1; }
  for _ in $(seq 1 150); do
    if grep -lqF "$probe" /var/tmp/capture/*.out 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "the queue labels does not capture its jobs where this user can read them"
  return 1
}
if why=$(cups_ready); then
  ctest --test-dir build -j "$jobs" --output-on-failure -L cups | tee build/cups-stage.log
  if grep -q "Skipped" build/cups-stage.log; then
    cannot_run cups "a CUPS test skipped"
  fi
else
  cannot_run cups "$why; 'sudo sh tools/cups-capture' sets up the queue"
fi

# ---- package --------------------------------------------------------------------------
stage "package: the Debian package"
status=0
tests/package/deb_test.sh build || status=$?
case $status in
  0) ;;
  77) skipped+=(package) ;;
  *) exit "$status" ;;
esac

# ---- sanitize -------------------------------------------------------------------------
stage "sanitize: AddressSanitizer and UBSan"
if chosen sanitize; then
  cmake -S . -B build-asan "${gen[@]}" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON \
    -DGLIMMER_SANITIZE=ON -DGLIMMER_WERROR=$werror >/dev/null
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
fi

# ---- fuzz -----------------------------------------------------------------------------
# Every fuzz/fuzz_NAME.cpp is the target fuzz_NAME (all of them make the target
# fuzzers), run for a few seconds from its own corpus, which grows from run to run; as
# many run at once as there are processors, each into its own log. Paths are absolute:
# some targets work in a folder of their own.
stage "fuzz: libFuzzer targets"
if chosen fuzz; then
  fuzzer_links() {
    command -v clang++ >/dev/null 2>&1 || { echo "clang++ is not installed"; return 1; }
    local dir
    dir=$(mktemp -d)
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) {\n  return 0;\n}\n' \
      >"$dir/probe.cpp"
    if ! clang++ -fsanitize=fuzzer "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1; then
      rm -rf "$dir"
      echo "clang cannot link a fuzzer (libclang-rt-N-dev is missing)"
      return 1
    fi
    rm -rf "$dir"
  }
  # One target: its output in build-fuzz/logs/TARGET.log, its exit status in TARGET.status.
  fuzz_target() {
    local target=$1 corpus="$PWD/build-fuzz/corpus/$1" logs="$PWD/build-fuzz/logs"
    local seeds=()  # a target's starting inputs, where it has some (fuzz/fuzz_NAME_seeds)
    [ -d "fuzz/${target}_seeds" ] && seeds=("$PWD/fuzz/${target}_seeds")
    mkdir -p "$corpus"
    local status=0
    "./build-fuzz/fuzz/$target" -max_total_time="${GLIMMER_FUZZ_SECONDS:-5}" \
      -max_len=12000 -print_final_stats=0 -artifact_prefix="$PWD/build-fuzz/$target-" \
      "$corpus" "${seeds[@]}" >"$logs/$target.log" 2>&1 || status=$?
    echo "$status" >"$logs/$target.status"
  }
  if why=$(fuzzer_links); then
    cmake -S . -B build-fuzz "${gen[@]}" -DCMAKE_CXX_COMPILER=clang++ -DGLIMMER_FUZZ=ON \
      -DBUILD_TESTING=OFF -DGLIMMER_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
    cmake --build build-fuzz -j "$jobs" --target fuzzers
    rm -rf build-fuzz/logs
    mkdir -p build-fuzz/logs
    targets=()
    for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
    for target in "${targets[@]}"; do
      while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
      fuzz_target "$target" &
    done
    wait
    failed=()
    for target in "${targets[@]}"; do
      echo "-- $target"
      if [ "$(cat "build-fuzz/logs/$target.status")" = 0 ]; then
        tail -n 2 "build-fuzz/logs/$target.log"
      else
        tail -n 40 "build-fuzz/logs/$target.log"
        failed+=("$target")
      fi
    done
    if [ ${#failed[@]} -gt 0 ]; then
      echo "stage fuzz FAILED: ${failed[*]} (inputs in build-fuzz/)" >&2
      exit 1
    fi
  else
    cannot_run fuzz "$why"
  fi
fi

# ---- tidy -----------------------------------------------------------------------------
# clang-tidy as .clang-tidy has it, over every source the build compiles (programs,
# tests, benchmarks, tools) and the fuzz targets' when the fuzz stage built them.
stage "tidy: clang-tidy"
if chosen tidy; then
  if ! command -v clang-tidy >/dev/null 2>&1 || ! command -v run-clang-tidy >/dev/null 2>&1; then
    cannot_run tidy "clang-tidy is not installed"
  else
    # run-clang-tidy colours its output whatever it is written to: the log is plain text.
    tidy() { run-clang-tidy -quiet -j "$jobs" "$@" 2>&1 | sed 's/\x1b\[[0-9;]*m//g'; }
    tidy_failed=0
    tidy -p build >build/tidy.log || tidy_failed=1
    if [ -f build-fuzz/compile_commands.json ]; then
      tidy -p build-fuzz "^$PWD/fuzz/" >>build/tidy.log || tidy_failed=1
    fi
    if [ "$tidy_failed" = 1 ]; then
      grep -E "(warning|error):" build/tidy.log | sort -u >&2 || cat build/tidy.log >&2
      echo "stage tidy FAILED: the findings above (all of them in build/tidy.log)" >&2
      exit 1
    fi
    echo "no findings"
  fi
fi

# ---- format ---------------------------------------------------------------------------
stage "format: clang-format --dry-run --Werror"
if chosen format; then
  if [ "$format" != 1 ]; then
    echo "stage format skipped: GLIMMER_FORMAT_CHECK=0"
    skipped+=(format)
  elif ! command -v clang-format >/dev/null 2>&1; then
    cannot_run format "clang-format is not installed"
  else
    tools/format-check.sh
  fi
fi

# ---- bench ----------------------------------------------------------------------------
# The figures only: nothing here is a pass mark for speed. Files go to a folder of the
# build, on the disk the build is on.
stage "bench: figures against their anchors"
if chosen bench; then
  if [ "${GLIMMER_BENCH:-1}" = 0 ]; then
    echo "stage bench skipped: GLIMMER_BENCH=0"
    skipped+=(bench)
  else
    bench_dir=$(mktemp -d "$PWD/build/bench-files.XXXXXX")
    export GLIMMER_BENCH_PAIRS=${GLIMMER_BENCH_PAIRS:-5}
    build/bench/print_bench "$bench_dir/print"
    build/bench/pane_bench "$bench_dir/pane"
    build/bench/merge_bench "$bench_dir/merge" "${GLIMMER_BENCH_MERGE_ROWS:-200000}"
    build/bench/csv_read_bench "$bench_dir/csv" "${GLIMMER_BENCH_MERGE_ROWS:-200000}"
    build/bench/stock_bench "$bench_dir/stock" 2000
    build/bench/kill_bench 50
    build/bench/render_bench
    rm -rf "$bench_dir"
  fi
fi

stage_end
echo
echo "stage times: ${stage_times[*]}"
if [ ${#skipped[@]} -gt 0 ]; then
  echo "all test stages passed (skipped: ${skipped[*]})"
else
  echo "all test stages passed"
fi
