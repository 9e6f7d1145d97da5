#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian packages of a build tree with cpack, checks their
# metadata and contents (and lintian's verdict, when it is installed),
# installs them with dpkg into a scratch root, runs the installed programs
# from there on a document, and purges them.
# Usage: package_test.sh BUILD_DIR VERSION STATIC(ON|OFF) DOCUMENT
set -eu
build=$1 version=$2 static=$3 doc=$4
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is not installed: skipped"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
ls "$scratch"/*.deb
deb_of() { ls "$scratch/$1"_*.deb 2>/dev/null || fail "no package $1"; }
field() { dpkg-deb -f "$(deb_of "$1")" "$2"; }
root="$scratch/root"
for deb in "$scratch"/*.deb; do
  p=$(dpkg-deb -f "$deb" Package)
  echo "== $p"
  dpkg-deb -I "$deb" control | grep -v '^ '
  [ "$(field "$p" Version)" = "$version-1" ] || fail "$p: Version: $(field "$p" Version), not $version-1"
  [ "$(field "$p" Architecture)" = "$(dpkg --print-architecture)" ] || fail "$p: Architecture"
  [ "$(field "$p" Source)" = mdsafe ] || fail "$p: Source: $(field "$p" Source)"
  field "$p" Maintainer | grep -q '^The mdsafe authors <.*@.*>$' || fail "$p: Maintainer: $(field "$p" Maintainer)"
  field "$p" Description | sed -n 2p | grep -q . || fail "$p: no long description"
  dpkg-deb -x "$deb" "$root"
  [ -f "$root/usr/share/doc/$p/copyright" ] || fail "$p: no copyright file"
  grep -q '^License: MIT' "$root/usr/share/doc/$p/copyright" || fail "$p: copyright names no licence"
  [ "$(gzip -dc "$root/usr/share/doc/$p/changelog.Debian.gz" | head -1)" = "mdsafe ($version-1) unstable; urgency=medium" ] ||
    fail "$p: changelog.Debian.gz"
done

# What goes where: programs and the lighttpd setup in mdsafe, what a build
# against the library needs in libmdsafe-dev, the module in python3-mdsafe.
in_package() {
  p=$1
  shift
  list=$(dpkg-deb -c "$(deb_of "$p")" | awk '{print $6}')
  for f in "$@"; do
    printf '%s\n' "$list" | grep -qx "\./$f" || fail "no /$f in $p"
  done
}
in_package mdsafe usr/bin/mdsafe usr/bin/mdsafe-handler usr/share/man/man1/mdsafe.1.gz \
  usr/share/man/man1/mdsafe-handler.1.gz usr/libexec/mdsafe/render.cgi etc/mdsafe/lighttpd.conf \
  usr/share/mdsafe/lighttpd/mdsafe.conf usr/share/doc/mdsafe/changelog.gz
in_package libmdsafe-dev usr/include/mdsafe/mdsafe.h usr/include/mdsafe/mdsafe_c.h \
  usr/lib/pkgconfig/mdsafe.pc usr/lib/cmake/mdsafe/mdsafeConfig.cmake usr/share/man/man3/mdsafe.3.gz
[ "$static" = ON ] && in_package libmdsafe-dev usr/lib/libmdsafe.a
dpkg-deb -I "$(deb_of mdsafe)" conffiles | grep -qx /etc/mdsafe/lighttpd.conf || fail "lighttpd.conf is no conffile"
field mdsafe Suggests | grep -qw lighttpd || fail "mdsafe: Suggests: $(field mdsafe Suggests)"
for d in libre2-dev libutf8proc-dev; do
  field libmdsafe-dev Depends | grep -qw "$d" || fail "libmdsafe-dev: Depends: $(field libmdsafe-dev Depends)"
done
[ -z "$(find "$root/usr/include" -type f ! -path '*/include/mdsafe/*')" ] || fail "headers outside include/mdsafe"
# The server configuration follows the prefix the package installs to.
grep -q '"/usr/libexec/mdsafe/render.cgi"' "$root/etc/mdsafe/lighttpd.conf" || fail "lighttpd.conf: $(cat "$root/etc/mdsafe/lighttpd.conf")"
grep -q 'include "/usr/share/mdsafe/lighttpd/mdsafe.conf"' "$root/etc/mdsafe/lighttpd.conf" || fail "lighttpd.conf includes"

# Dependencies come from the shared objects in each package: none when the
# programs are static; Built-Using names what is linked in instead.
for f in "$root"/usr/bin/* "$root"/usr/libexec/mdsafe/*; do
  if readelf -l "$f" | grep -q 'program interpreter'; then
    [ "$static" = ON ] && fail "${f#"$root"} is not static"
  fi
done
if [ "$static" = ON ]; then
  [ -z "$(field mdsafe Depends)" ] || fail "static programs, yet mdsafe depends on: $(field mdsafe Depends)"
  for s in glibc re2 utf8proc; do
    field mdsafe Built-Using | grep -q "\\b$s (= " || fail "mdsafe: Built-Using: $(field mdsafe Built-Using)"
  done
fi
if ls "$scratch"/python3-mdsafe_*.deb >/dev/null 2>&1; then
  field python3-mdsafe Depends | grep -q 'python3 (>=' || fail "a Python module without python3: $(field python3-mdsafe Depends)"
  module=$(find "$root/usr/lib/python3/dist-packages" -name 'mdsafe*.so')
  [ -n "$module" ] || fail "python3-mdsafe: no module in /usr/lib/python3/dist-packages"
  PYTHONPATH=$(dirname "$module") /usr/bin/python3 -c 'import mdsafe; assert mdsafe.render("*a*") == "<p><em>a</em></p>\n"' ||
    fail "the packaged Python module"
fi

if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$scratch"/*.deb >"$scratch/lintian.log" 2>&1 ||
    { cat "$scratch/lintian.log"; fail "lintian"; }
  echo "lintian: no error or warning"
fi

# Installed by dpkg into a root of its own (its own database; the -dev
# package's dependencies are not there, hence --force-depends), then purged.
inst="$scratch/installed"
mkdir -p "$inst/var/lib/dpkg/info" "$inst/var/lib/dpkg/updates"
: >"$inst/var/lib/dpkg/status"
dpkg --root="$inst" --force-depends --force-script-chrootless -i "$scratch"/*.deb >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log"; fail "dpkg -i"; }
for deb in "$scratch"/*.deb; do
  p=$(dpkg-deb -f "$deb" Package)
  [ "$(dpkg-query --admindir="$inst/var/lib/dpkg" -W -f='${db:Status-Abbrev}' "$p")" = "ii " ] || fail "$p is not installed"
done
dpkg-query --admindir="$inst/var/lib/dpkg" -W -f='${Conffiles}' mdsafe | grep -q '/etc/mdsafe/lighttpd.conf' ||
  fail "dpkg does not hold /etc/mdsafe/lighttpd.conf as a conffile"

"$build/handler" <"$doc" >"$scratch/want"
"$inst/usr/bin/mdsafe-handler" <"$doc" | cmp - "$scratch/want"
"$inst/usr/bin/mdsafe" "$doc" | cmp - "$scratch/want"
"$inst/usr/bin/mdsafe" --version | grep -qx "mdsafe $version" || fail "mdsafe --version"
echo "the installed mdsafe and mdsafe-handler convert $(basename "$doc") as build/handler does"

# shellcheck disable=SC2046  # one package name per word
dpkg --root="$inst" --force-depends --force-script-chrootless --purge \
  $(for deb in "$scratch"/*.deb; do dpkg-deb -f "$deb" Package; done) >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log"; fail "dpkg --purge"; }
left=$(find "$inst" -mindepth 1 ! -path "$inst/var/lib/dpkg*" ! -type d)
[ -z "$left" ] || fail "files left after purge: $left"
echo "dpkg installs, registers the conffile and purges all of them"
