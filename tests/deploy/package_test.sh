#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package of a build tree with cpack, checks its metadata,
# unpacks it into a scratch root with dpkg-deb -x and runs both installed
# programs from there on a document.
# Usage: package_test.sh BUILD_DIR VERSION STATIC(ON|OFF) DOCUMENT
set -eu
build=$1 version=$2 static=$3 doc=$4
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is not installed: skipped"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(ls "$scratch"/*.deb)
echo "$(basename "$deb"):"
dpkg-deb -I "$deb" control

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = mdsafe ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
field Maintainer | grep -q '<.*@.*>' || fail "Maintainer: $(field Maintainer)"
field Description | sed -n 2p | grep -q . || fail "no long description"
root="$scratch/root"
dpkg-deb -x "$deb" "$root"

# Dependencies come from the shared objects in the package: none when the
# programs are static and no shared object (such as the Python module) is
# there.
dynamic=$(find "$root" -type f -name '*.so*')
for f in "$root"/usr/bin/*; do
  if readelf -l "$f" | grep -q 'program interpreter'; then
    [ "$static" = ON ] && fail "${f#"$root"} is not static"
    dynamic="$dynamic $f"
  fi
done
if [ -z "$dynamic" ]; then
  [ -z "$(field Depends)" ] || fail "nothing is linked dynamically, yet it depends on: $(field Depends)"
else
  field Depends | grep -q libc6 || fail "Depends: $(field Depends), for$dynamic"
fi
if [ -n "$(find "$root" -path '*-packages/mdsafe*')" ]; then
  field Depends | grep -q 'python3 (>=' || fail "a Python module without python3: $(field Depends)"
fi
for f in usr/bin/mdsafe usr/bin/mdsafe-handler usr/share/doc/mdsafe/copyright \
  usr/share/man/man1/mdsafe.1.gz usr/share/man/man1/mdsafe-handler.1.gz usr/share/man/man3/mdsafe.3.gz \
  usr/include/mdsafe/mdsafe.h usr/share/mdsafe/lighttpd/render.cgi; do
  [ -e "$root/$f" ] || fail "no /$f in the package"
done
grep -q '^License: MIT' "$root/usr/share/doc/mdsafe/copyright" || fail "copyright names no licence"
[ -z "$(find "$root/usr/include" -type f ! -path '*/include/mdsafe/*')" ] || fail "headers outside include/mdsafe"

"$build/handler" <"$doc" >"$scratch/want"
"$root/usr/bin/mdsafe-handler" <"$doc" | cmp - "$scratch/want"
"$root/usr/bin/mdsafe" "$doc" | cmp - "$scratch/want"
"$root/usr/bin/mdsafe" --version | grep -qx "mdsafe $version" || fail "mdsafe --version"
echo "the unpacked mdsafe and mdsafe-handler convert $(basename "$doc") as build/handler does"
