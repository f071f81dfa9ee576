#!/usr/bin/env bash
# The Debian package of a build: cpack -G DEB makes it; its control fields and contents
# are checked; lintian finds no error and no warning in it; the manual pages lint clean;
# the programs are hardened and hold no folder of the build; the same source built in
# another folder gives the same package, byte for byte (and its in-source build leaves
# nothing .gitignore misses); then
# it is installed on this machine with dpkg -i, the installed programs answer --version
# without a terminal, man -l shows the pages, and the package is removed again.
#
#   tests/package/deb_test.sh BUILD_DIR
#
# Installing needs root: a user who is not root installs through sudo when sudo may be
# used (without a password, or asking for it on a terminal). Exit status 0 passed,
# 1 failed, 77 skipped (no root, or the package already installed here; in CI the first
# is a failure and the second is removed first).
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

for tool in cpack dpkg-deb dpkg-shlibdeps file lintian; do
  command -v "$tool" >/dev/null 2>&1 ||
    skip "$tool is not installed (dpkg-dev, file, lintian: tools/setup.sh test installs them)"
done

# ---- the package --------------------------------------------------------------------
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache_value CMAKE_PROJECT_VERSION)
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
for path in ./usr/bin/glimmer ./usr/bin/pagevue ./usr/share/man/man1/glimmer.1.gz \
  ./usr/share/man/man1/pagevue.1.gz ./usr/share/doc/glimmerquist/pagevue.doc \
  ./usr/share/doc/glimmerquist/buysheet.doc ./usr/share/doc/glimmerquist/README.md \
  ./usr/share/doc/glimmerquist/copyright ./usr/share/doc/glimmerquist/changelog.gz \
  ./usr/share/glimmerquist/glimmer.dat ./usr/share/applications/glimmerquist.desktop \
  ./usr/share/icons/hicolor/scalable/apps/glimmerquist.svg; do
  grep -qx "$path" <<<"$contents" || fail "the package lacks $path"
done
if grep -q "/bin/install$" <<<"$contents"; then fail "the package puts install on PATH"; fi

# Every file carries the time of the release (SOURCE_DATE_EPOCH when the caller sets it),
# never the time of the build; another SOURCE_DATE_EPOCH gives another time.
released=${SOURCE_DATE_EPOCH:-$(sed -n 's/.*SOURCE_DATE_EPOCH} "\([0-9]*\)").*/\1/p' "$build/CPackOptions.cmake")}
[ -n "$released" ] || fail "no release time in $build/CPackOptions.cmake"
times_of() { TZ=UTC dpkg-deb -c "$1" | awk '{print $4, $5}' | sort -u; }
expected=$(TZ=UTC date -u -d "@$released" '+%Y-%m-%d %H:%M')
[ "$(times_of "$deb")" = "$expected" ] ||
  fail "the files of the package are not all dated $expected: $(times_of "$deb" | tr '\n' ' ')"
later=$(mktemp -d "${TMPDIR:-/tmp}/glimmer-later-XXXXXX")
(cd "$build" && SOURCE_DATE_EPOCH=$((released + 86400)) cpack -G DEB -B "$later" \
  -D CPACK_OUTPUT_FILE_PREFIX="$later" >"$later/cpack.log" 2>&1) ||
  { cat "$later/cpack.log"; fail "cpack with another SOURCE_DATE_EPOCH failed"; }
expected=$(TZ=UTC date -u -d "@$((released + 86400))" '+%Y-%m-%d %H:%M')
[ "$(times_of "$later/$(basename "$deb")")" = "$expected" ] ||
  fail "SOURCE_DATE_EPOCH is not followed: $(times_of "$later/$(basename "$deb")" | tr '\n' ' ')"
rm -rf "$later"

# What a Debian archive would say of it: errors and warnings fail (the notes of lower
# levels are shown, not counted).
lintian_log="$build/lintian.log"
if ! lintian --fail-on error,warning --display-info "$deb" >"$lintian_log" 2>&1; then
  cat "$lintian_log"
  fail "lintian reports errors or warnings"
fi
grep -E "^[EWIP]: " "$lintian_log" || true

# The manual pages as mandoc reads them: what it reports at any level, down to its style
# notes, as `mandoc -Tlint` shows them to whoever checks the page.
if command -v mandoc >/dev/null 2>&1; then
  for page in glimmer.1 pagevue.1; do
    lint=$(mandoc -Tlint -W style "$build/man/$page" 2>&1) || fail "mandoc -Tlint $page: $lint"
  done
elif [ "$ci" = 1 ]; then
  fail "mandoc is not installed"
fi

# ---- hardened, and without the build's folders ---------------------------------------
# The programs as Debian's default build flags make them: position-independent, their
# relocations read-only and bound at start, the stack protector and the fortified calls
# of the C library in them; and neither the source's nor the build's folder in them.
source=$(cache_value CMAKE_HOME_DIRECTORY)
other=$(mktemp -d "${TMPDIR:-/tmp}/glimmer-reproduce-XXXXXX")
trap 'rm -rf "$other"' EXIT
dpkg-deb -x "$deb" "$other/unpacked"
for program in glimmer pagevue; do
  binary="$other/unpacked/usr/bin/$program"
  header=$(readelf -h "$binary")
  grep -q "Type: *DYN" <<<"$header" || fail "$program is not a position-independent executable"
  dynamic=$(readelf -d "$binary")
  grep -q "FLAGS.*BIND_NOW" <<<"$dynamic" || fail "$program is not bound at start (-z now)"
  readelf -l "$binary" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q "__stack_chk_fail" <<<"$symbols" || fail "$program has no stack protector"
  grep -qE "__[a-z]+_chk@" <<<"$symbols" || fail "$program calls no fortified function"
  for folder in "$source" "$build"; do
    if grep -qaF "$folder" "$binary"; then fail "$program holds the folder $folder"; fi
  done
done

# ---- reproducible -------------------------------------------------------------------
# The same source in another folder, built there by itself as a user would (no tests,
# in the source folder itself), makes the same package: no path, time or user of the
# build reaches it. The in-source build leaves nothing that .gitignore does not cover.
copy="$other/source in another folder"
mkdir -p "$copy"
checkout=0
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  checkout=1
  (cd "$source" && git ls-files -z --cached --others --exclude-standard | sort -zu |
    xargs -0 cp --parents -t "$copy")
  git -C "$copy" init -q
  git -C "$copy" add -A
  git -C "$copy" -c user.name=deb-test -c user.email=deb-test@glimmerquist.invalid \
    commit -q -m "the source as it is"
else
  (cd "$source" && find . -path './build*' -prune -o -type f -print0 |
    xargs -0 cp --parents -t "$copy")
fi
gen=()
[ "$(cache_value CMAKE_GENERATOR)" = Ninja ] && gen=(-G Ninja)
cmake -S "$copy" -B "$copy" "${gen[@]}" -DCMAKE_BUILD_TYPE="$(cache_value CMAKE_BUILD_TYPE)" \
  -DCMAKE_CXX_COMPILER="$(cache_value CMAKE_CXX_COMPILER)" -DBUILD_TESTING=OFF \
  >"$other/configure.log" 2>&1 || { cat "$other/configure.log"; fail "the second build did not configure"; }
cmake --build "$copy" -j "$(nproc 2>/dev/null || echo 2)" --target dist >"$other/build.log" 2>&1 ||
  { tail -n 30 "$other/build.log"; fail "the second build failed"; }
(cd "$copy" && cpack -G DEB >"$other/cpack.log" 2>&1) ||
  { cat "$other/cpack.log"; fail "cpack failed in the second build"; }
again="$copy/packages/$(basename "$deb")"
if ! cmp -s "$deb" "$again"; then
  dpkg-deb -R "$deb" "$other/first"
  dpkg-deb -R "$again" "$other/second"
  diff -r "$other/first" "$other/second" || true
  fail "the same source built in $copy gives another package"
fi
echo "deb test: the same package from a build in another folder"
if [ "$checkout" = 1 ]; then
  left=$(git -C "$copy" status --porcelain --untracked-files=all)
  [ -z "$left" ] || fail "an in-source build leaves files that .gitignore misses:
$left"
fi
rm -rf "$other"
trap - EXIT

# ---- installed on this machine ------------------------------------------------------
as_root=()
if [ "$(id -u)" != 0 ]; then
  command -v sudo >/dev/null 2>&1 || skip "installing the package needs root (or sudo)"
  if ! sudo -n true 2>/dev/null; then
    [ -t 0 ] || skip "installing the package needs root, or sudo without a password here"
    echo "deb test: sudo installs the package and removes it again"
  fi
  as_root=(sudo)
fi
# A package already installed is someone's own, and stays; in CI it can only be left
# over from a run that was stopped half-way, and goes.
if dpkg-query -W -f='${Status}' glimmerquist 2>/dev/null | grep -q "installed"; then
  if [ "$ci" = 1 ]; then
    "${as_root[@]}" dpkg --purge glimmerquist >/dev/null ||
      fail "the package left installed here cannot be removed"
  else
    skip "a glimmerquist package is already installed here; it is left as it is"
  fi
fi
trap '"${as_root[@]}" dpkg --purge glimmerquist >/dev/null 2>&1 || true' EXIT
"${as_root[@]}" dpkg -i "$deb" >"$build/dpkg.log" 2>&1 || { cat "$build/dpkg.log"; fail "dpkg -i failed"; }

out=$(env -u TERM /usr/bin/glimmer --version </dev/null) || fail "glimmer --version failed"
[ "$out" = "Glimmerquist $version" ] || fail "glimmer --version said: $out"
out=$(env -u TERM /usr/bin/pagevue --version </dev/null) || fail "pagevue --version failed"
[ "$out" = "pagevue (Glimmerquist) $version" ] || fail "pagevue --version said: $out"
for page in glimmer pagevue; do
  shown=$(MANWIDTH=80 MANPAGER=cat PAGER=cat man -l "/usr/share/man/man1/$page.1.gz" 2>&1) ||
    fail "man -l $page.1.gz: $shown"
  for section in NAME SYNOPSIS DESCRIPTION KEYS FILES ENVIRONMENT "EXIT STATUS"; do
    grep -qx "$section" <<<"$shown" || fail "man $page shows no $section section"
  done
done
cmp -s /usr/share/glimmerquist/glimmer.dat "$build/dist/glimmer.dat" ||
  fail "the installed starting datafile differs from the dist folder's"

"${as_root[@]}" dpkg --purge glimmerquist >/dev/null 2>&1 || fail "dpkg --purge failed"
trap - EXIT
for path in /usr/bin/glimmer /usr/bin/pagevue /usr/share/glimmerquist \
  /usr/share/applications/glimmerquist.desktop; do
  [ ! -e "$path" ] || fail "$path is still there after removing the package"
done
echo "deb test passed: $(basename "$deb") installed, run and removed"
