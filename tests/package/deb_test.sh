#!/usr/bin/env bash
# The Debian package of a build: cpack -G DEB makes it; its control fields and contents
# are checked; then it is installed on this machine with dpkg -i, the installed programs
# answer --version without a terminal, man -l shows the pages, and the package is
# removed again.
#
#   tests/package/deb_test.sh BUILD_DIR
#
# Installing needs root. Exit status 0 passed, 1 failed, 77 skipped (not root, or the
# package already installed here; in CI the first is a failure and the second is
# removed first).
set -euo pipefail
build=$(cd "${1:?usage: deb_test.sh BUILD_DIR}" && pwd)
ci=0
case "${CI:-}" in "" | 0 | false) ;; *) ci=1 ;; esac

fail() { echo "deb test FAILED: $*" >&2; exit 1; }
skip() {
  if [ "$ci" = 1 ]; then fail "$* (a skip is a failure in CI)"; fi
  echo "deb test skipped: $*"
  exit 77
}

for tool in cpack dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (dpkg-dev, file)"
done

# ---- the package --------------------------------------------------------------------
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb="$build/packages/glimmerquist_${version}_${arch}.deb"
rm -f "$deb"
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log"; fail "cpack failed"; }
[ -f "$deb" ] || fail "cpack made no $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = glimmerquist ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
# Whether a relation field (Depends, Recommends) names the package, with or without a
# version.
names() { field "$1" | tr ',' '\n' | awk '{print $1}' | grep -qxF "$2"; }
for dep in libc6 libstdc++6 fonts-dejavu-core; do
  names Depends "$dep" || fail "Depends lacks $dep: $(field Depends)"
done
# utf8proc under its soname's package (libutf8proc2 on Debian 12, libutf8proc3 later).
field Depends | tr ',' '\n' | awk '{print $1}' | grep -q '^libutf8proc[0-9]' ||
  fail "Depends lacks libutf8proc: $(field Depends)"
names Recommends cups-client || fail "Recommends lacks cups-client: $(field Recommends)"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in ./usr/bin/glimmer ./usr/bin/pagevue ./usr/share/man/man1/glimmer.1 \
  ./usr/share/man/man1/pagevue.1 ./usr/share/doc/glimmerquist/pagevue.doc \
  ./usr/share/doc/glimmerquist/buysheet.doc ./usr/share/doc/glimmerquist/README.md \
  ./usr/share/glimmerquist/glimmer.dat; do
  grep -qx "$path" <<<"$contents" || fail "the package lacks $path"
done
if grep -q "/bin/install$" <<<"$contents"; then fail "the package puts install on PATH"; fi

# ---- installed on this machine ------------------------------------------------------
[ "$(id -u)" = 0 ] || skip "installing the package needs root"
# A package already installed is someone's own, and stays; in CI it can only be left
# over from a run that was stopped half-way, and goes.
if dpkg-query -W -f='${Status}' glimmerquist 2>/dev/null | grep -q "installed"; then
  if [ "$ci" = 1 ]; then
    dpkg --purge glimmerquist >/dev/null || fail "the package left installed here cannot be removed"
  else
    skip "a glimmerquist package is already installed here; it is left as it is"
  fi
fi
trap 'dpkg --purge glimmerquist >/dev/null 2>&1 || true' EXIT
dpkg -i "$deb" >"$build/dpkg.log" 2>&1 || { cat "$build/dpkg.log"; fail "dpkg -i failed"; }

out=$(env -u TERM /usr/bin/glimmer --version </dev/null) || fail "glimmer --version failed"
[ "$out" = "Glimmerquist $version" ] || fail "glimmer --version said: $out"
out=$(env -u TERM /usr/bin/pagevue --version </dev/null) || fail "pagevue --version failed"
[ "$out" = "pagevue (Glimmerquist) $version" ] || fail "pagevue --version said: $out"
for page in glimmer pagevue; do
  shown=$(MANWIDTH=80 MANPAGER=cat PAGER=cat man -l "/usr/share/man/man1/$page.1" 2>&1) ||
    fail "man -l $page.1: $shown"
  for section in NAME SYNOPSIS DESCRIPTION KEYS FILES ENVIRONMENT "EXIT STATUS"; do
    grep -qx "$section" <<<"$shown" || fail "man $page shows no $section section"
  done
done
cmp -s /usr/share/glimmerquist/glimmer.dat "$build/dist/glimmer.dat" ||
  fail "the installed starting datafile differs from the dist folder's"

dpkg --purge glimmerquist >/dev/null 2>&1 || fail "dpkg --purge failed"
trap - EXIT
for path in /usr/bin/glimmer /usr/bin/pagevue /usr/share/glimmerquist; do
  [ ! -e "$path" ] || fail "$path is still there after removing the package"
done
echo "deb test passed: $(basename "$deb") installed, run and removed"
