#!/usr/bin/env bash
# The README's two commands, for a fresh Debian 12 or Ubuntu 24.04 that has only git:
#
#   tools/setup.sh run [WORD]   installs what building and running need, builds the
#                               programs and runs glimmer --dir ~/glimmer-labels
#                               (GLIMMER_LABELS names another folder, as it does for
#                               glimmer); a new or empty folder gets the starting
#                               datafile first
#   tools/setup.sh test [--no-cups] [--ci] [test.sh options]
#                               installs what the tests need as well, sets up the CUPS
#                               capture queue (tools/cups-capture; --no-cups leaves
#                               CUPS alone) and runs ./test.sh
#   tools/setup.sh packages run|test
#                               only installs the packages
#
# Packages come from apt-get, through sudo when not run as root; only missing ones are
# installed, so a second run installs nothing.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

# ---------------------------------------------------------------------------------------
# What each command needs
# ---------------------------------------------------------------------------------------
# Building and running: the compiler and build tools, and the libraries the programs
# link (terminfo, cairo and fontconfig for PDF, libpaper, CLI11, utf8proc for text from
# address books) with the font.
run_packages=(cmake g++ ninja-build pkg-config libncurses-dev libcairo2-dev
  libfontconfig-dev fonts-dejavu-core libpaper-dev libcli11-dev libutf8proc-dev)
# Label stock: pugixml and toml++ (the product database, printers.toml), and the
# database itself, glabels-data.
run_packages+=(libpugixml-dev libtomlplusplus-dev glabels-data)
# The tests on top: GoogleTest, tmux and python3 (tests of the real programs), clang for
# the fuzzers (its libFuzzer runtime is found below), poppler-utils (PDF checks), procps
# (pgrep, for printer commands left running), CUPS for the printing tests, man-db
# (man -l), dpkg-dev and file (cpack -G DEB), lintian and mandoc (the package's and the
# manual pages' checks), clang-format (the format check), clang-tidy (the tidy stage),
# strace (the writes a print run makes).
test_packages=(libgtest-dev tmux python3 clang poppler-utils procps cups cups-client
  cups-bsd man-db dpkg-dev file lintian mandoc clang-format clang-tidy strace)
# A real CUPS driver queue for printing onto label stock (tools/cups-capture).
test_packages+=(printer-driver-cups-pdf)

# ---------------------------------------------------------------------------------------
# apt-get
# ---------------------------------------------------------------------------------------
as_root=()
if [ "$(id -u)" != 0 ]; then as_root=(sudo); fi
apt_updated=0

installed() { dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^ii'; }

apt_install() {
  [ $# -gt 0 ] || return 0
  if [ ${#as_root[@]} -gt 0 ] && ! command -v sudo >/dev/null 2>&1; then
    echo "setup: these packages are missing and installing them needs root (or sudo):" >&2
    echo "  $*" >&2
    exit 1
  fi
  echo "setup: installing $*"
  if [ "$apt_updated" = 0 ]; then
    "${as_root[@]}" apt-get update -q
    apt_updated=1
  fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "$@"
}

install_missing() {
  local missing=()
  for pkg in "$@"; do installed "$pkg" || missing+=("$pkg"); done
  apt_install "${missing[@]}"
}

# libFuzzer's runtime comes with the clang release of the system (libclang-rt-N-dev):
# whether clang can link a fuzzer is what counts, wherever the library lies.
fuzzer_links() {
  local dir
  dir=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) {\n  return 0;\n}\n' \
    >"$dir/probe.cpp"
  local ok=0
  clang++ -fsanitize=fuzzer "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1 || ok=1
  rm -rf "$dir"
  return $ok
}

install_fuzzer_runtime() {
  fuzzer_links && return 0
  local major pkg
  major=$(clang++ --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
  for pkg in "libclang-rt-$major-dev" libclang-rt-dev; do
    if apt-cache show "$pkg" >/dev/null 2>&1; then
      installed "$pkg" || apt_install "$pkg"
      return 0
    fi
  done
  echo "setup: no libFuzzer runtime package found for clang $major" >&2
}

packages() {
  case "$1" in
    run) install_missing "${run_packages[@]}" ;;
    test)
      install_missing "${run_packages[@]}" "${test_packages[@]}"
      install_fuzzer_runtime
      ;;
    *) echo "setup: packages run|test" >&2; exit 2 ;;
  esac
}

# ---------------------------------------------------------------------------------------
# The commands
# ---------------------------------------------------------------------------------------
run() {
  packages run
  local build="$repo/build" jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  # A new build folder is made without the tests (no GoogleTest needed); one that
  # ./test.sh made keeps them. Either way only the programs and their files are built.
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DBUILD_TESTING=OFF >/dev/null
  fi
  cmake --build "$build" -j "$jobs" --target dist

  # The labels live outside build/, so removing the build never takes them along. The
  # dist glimmer has no installation beside it to take the starting datafile from, so
  # it is put in here.
  local labels=${GLIMMER_LABELS:-$HOME/glimmer-labels}
  mkdir -p "$labels"
  if [ -z "$(ls -A "$labels")" ]; then
    cp "$build/dist/glimmer.dat" "$labels/glimmer.dat"
    echo "setup: $labels holds the starting datafile"
  fi
  exec "$build/dist/glimmer" --dir "$labels" "$@"
}

test_command() {
  local cups=1 ci=0 args=()
  for arg in "$@"; do
    case "$arg" in
      --no-cups) cups=0 ;;
      --ci) ci=1 ;;
      *) args+=("$arg") ;;
    esac
  done
  case "${CI:-}" in "" | 0 | false) ;; *) ci=1 ;; esac
  packages test
  if [ "$cups" = 1 ]; then
    # The capturing queue "labels", which the tests name; the default printer stays as
    # it is. A scheduler that has just been installed may need a moment before it
    # answers, so a failure is tried again.
    if ! "${as_root[@]}" sh "$repo/tools/cups-capture" >/dev/null; then
      sleep 2
      if ! "${as_root[@]}" sh "$repo/tools/cups-capture" >/dev/null; then
        echo "setup: the CUPS capture queue could not be set up" >&2
        [ "$ci" = 0 ] || exit 1
      fi
    fi
  fi
  if [ "$ci" = 1 ]; then args=(--ci "${args[@]}"); fi
  exec "$repo/test.sh" "${args[@]}"
}

case "${1:-}" in
  run) shift; run "$@" ;;
  test) shift; test_command "$@" ;;
  packages) shift; packages "${1:-}" ;;
  *)
    sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
