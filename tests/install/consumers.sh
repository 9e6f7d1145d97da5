#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the library as a user would and builds the README's examples
# against it: this (static) build, then a shared build made here, each into
# a scratch prefix, then both into one prefix; the C++ example with
# find_package, the C example with pkg-config and with find_package from a
# C-only project. Each must turn the document into the handler's bytes. The
# shared install's programs, module and CMake consumers run without
# LD_LIBRARY_PATH.
#   consumers.sh SOURCE BUILD WORK DOCUMENT HANDLER
set -euo pipefail
src=$1 build=$2 work=$3 doc=$4 handler=$5
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*" >&2; exit 1; }

python3 "$src/tests/install/readme_examples.py" "$src/README.md" "$work/example"
"$handler" < "$doc" > "$work/want.html"

# Only bin/, etc/mdsafe/, include/mdsafe/, lib*/, libexec/ and share/; only the public headers,
# self-contained, including nothing but each other and the standard library.
check_layout() {
  local p=$1 entry h
  for entry in "$p"/*; do
    case ${entry##*/} in bin | etc | include | lib | lib64 | libexec | share) ;; *) fail "$p holds ${entry##*/}" ;; esac
  done
  [ "$(ls "$p/include")" = mdsafe ] || fail "$p/include holds $(ls "$p/include")"
  for h in "$p"/include/mdsafe/*; do
    if grep '^#include "' "$h" | grep -v '"mdsafe/'; then fail "$h includes an internal header"; fi
  done
  echo '#include <mdsafe/mdsafe_c.h>' | cc -std=c99 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$p/include" -x c - ||
    fail "mdsafe_c.h is not C99"
  echo '#include <mdsafe/mdsafe.h>' | c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$p/include" -x c++ - ||
    fail "mdsafe.h is not C++17"
}

# A C project (no C++ enabled) that links the library with find_package.
mkdir -p "$work/example-c"
cp "$work/example/example.c" "$work/example-c/"
cat > "$work/example-c/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(example_c C)
find_package(mdsafe 0.1 REQUIRED)
add_executable(example example.c)
target_link_libraries(example PRIVATE mdsafe::mdsafe)
CMAKE

# Builds a CMake example ($3: example or example-c) against prefix $1 into
# $work/$2 and runs it on the document, with no LD_LIBRARY_PATH; more
# arguments go to cmake.
check_cmake_consumer() {
  local p=$1 name=$2 project=$3
  shift 3
  cmake -S "$work/$project" -B "$work/$name" -DCMAKE_PREFIX_PATH="$p" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$work/$name" >/dev/null
  env -u LD_LIBRARY_PATH "$work/$name/example" < "$doc" | cmp - "$work/want.html" || fail "$name: the output differs"
}

# Builds the examples against prefix $1 and runs them on the document; $3
# holds pkg-config's flags for the kind of library (--static for a static one).
check_consumers() {
  local p=$1 name=$2 pcflags=$3 pcdir
  check_cmake_consumer "$p" "$name-cpp" example
  check_cmake_consumer "$p" "$name-c-cmake" example-c
  pcdir=$(dirname "$(find "$p" -name mdsafe.pc)")
  # shellcheck disable=SC2046,SC2086  # pkg-config prints separate flags
  cc -std=c99 -Wall -Wextra -Werror "$work/example/example.c" -o "$work/$name-c" \
    $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs $pcflags mdsafe)
  LD_LIBRARY_PATH="$(dirname "$pcdir")" "$work/$name-c" < "$doc" | cmp - "$work/want.html" ||
    fail "$name: the C example's output differs"
  echo "$name: layout, headers, C++ and C consumers (CMake, C-only CMake, pkg-config) ok"
}

cmake --install "$build" --prefix "$work/static" >/dev/null
check_layout "$work/static"
find "$work/static" -name 'libmdsafe.so*' | grep -q . && fail "the static install holds a shared library"
# Only the public functions are global in the archive (weak template code of
# libstdc++ aside), so no internal name can clash with a program's own.
leaked=$(nm -g --defined-only "$(find "$work/static" -name libmdsafe.a)" |
  awk 'NF == 3 && $2 ~ /^[TDBR]$/ {print $3}' | grep -Ev '^(mdsafe_|_ZN6mdsafe)' || true)
[ -z "$leaked" ] || fail "libmdsafe.a has internal global symbols: $(echo "$leaked" | head -5)"
check_consumers "$work/static" static --static
# The installed server configuration names this prefix's files, and lighttpd
# accepts it.
conf=$work/static/etc/mdsafe/lighttpd.conf
for f in "$work/static/libexec/mdsafe/render.cgi" "$work/static/bin/mdsafe-handler" \
  "$work/static/share/mdsafe/lighttpd/healthz" "$work/static/share/mdsafe/lighttpd/mdsafe.conf"; do
  [ -e "$f" ] || fail "no $f"
  grep -q "\"${f%/mdsafe-handler}\"" "$conf" || fail "$conf does not name $f"
done
if command -v lighttpd >/dev/null; then
  # (It warns that the state folder, made once by the administrator, is missing.)
  lighttpd -tt -f "$conf" >"$work/lighttpd-tt.log" 2>&1 || { cat "$work/lighttpd-tt.log"; fail "lighttpd refuses $conf"; }
fi
module=$(find "$work/static" -name 'mdsafe*.so' -path '*-packages/*')
if [ -n "$module" ]; then
  PYTHONPATH=$(dirname "$module") /usr/bin/python3 -c 'import mdsafe; assert mdsafe.render("*a*") == "<p><em>a</em></p>\n"' ||
    fail "the installed Python module"
fi

python_args=()
[ -n "$module" ] && python_args=(-DMDSAFE_PYTHON=ON -DPython_EXECUTABLE=/usr/bin/python3)
cmake -S "$src" -B "$work/build-shared" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DMDSAFE_TESTS=OFF -DMDSAFE_WERROR=ON "${python_args[@]}" >/dev/null
cmake --build "$work/build-shared" -j8 >/dev/null
cmake --install "$work/build-shared" --prefix "$work/shared" >/dev/null
check_layout "$work/shared"
lib=$(find "$work/shared" -name 'libmdsafe.so.*.*.*')
[ -n "$lib" ] || fail "no libmdsafe.so in the shared install"
readelf -d "$lib" | grep -q 'SONAME.*\[libmdsafe\.so\.0\.1\]' || fail "SONAME: $(readelf -d "$lib" | grep SONAME)"
leaked=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -Ev '^(mdsafe_|_ZN6mdsafe)' || true)
[ -z "$leaked" ] || fail "libmdsafe.so exports more than the API: $(echo "$leaked" | head -5)"
check_consumers "$work/shared" shared ""
# The consumers run the shared library, not a copy of it.
ldd "$work/shared-cpp/example" | grep -q libmdsafe.so.0.1 || fail "the C++ example does not link libmdsafe.so"
# The installed programs and module find it from where they are.
env -u LD_LIBRARY_PATH "$work/shared/bin/mdsafe" "$doc" | cmp - "$work/want.html" ||
  fail "the shared install's mdsafe"
if [ -n "$module" ]; then
  module=$(find "$work/shared" -name 'mdsafe*.so' -path '*-packages/*')
  env -u LD_LIBRARY_PATH PYTHONPATH="$(dirname "$module")" /usr/bin/python3 -c \
    'import mdsafe; assert mdsafe.render("*a*") == "<p><em>a</em></p>\n"' || fail "the shared install's Python module"
fi
echo "shared: bin/mdsafe and the module run without LD_LIBRARY_PATH"

# The shared build's Debian packages: the library in a package of its own,
# with a shlibs file and an ldconfig trigger, which the programs depend on.
if command -v dpkg-deb >/dev/null; then
  debs=$work/debs-shared
  cpack -G DEB --config "$work/build-shared/CPackConfig.cmake" -B "$debs" >"$work/cpack-shared.log" 2>&1 ||
    { cat "$work/cpack-shared.log"; fail "cpack of the shared build"; }
  libdeb=$(ls "$debs"/libmdsafe0.1_*.deb) || fail "no libmdsafe0.1 package"
  dpkg-deb -f "$debs"/mdsafe_*.deb Depends | grep -q 'libmdsafe0\.1 (= ' || fail "mdsafe does not depend on libmdsafe0.1"
  dpkg-deb -f "$debs"/libmdsafe-dev_*.deb Depends | grep -q 'libmdsafe0\.1 (= ' || fail "libmdsafe-dev does not depend on libmdsafe0.1"
  dpkg-deb -I "$libdeb" shlibs | grep -q '^libmdsafe 0\.1 libmdsafe0\.1 (= ' || fail "libmdsafe0.1: shlibs"
  dpkg-deb -I "$libdeb" triggers | grep -qx 'activate-noawait ldconfig' || fail "libmdsafe0.1: no ldconfig trigger"
  if command -v lintian >/dev/null; then
    lintian --fail-on error,warning "$debs"/*.deb >"$work/lintian-shared.log" 2>&1 ||
      { cat "$work/lintian-shared.log"; fail "lintian on the shared build's packages"; }
  fi
  for deb in "$debs"/mdsafe_*.deb "$libdeb"; do dpkg-deb -x "$deb" "$work/debroot"; done
  env -u LD_LIBRARY_PATH "$work/debroot/usr/bin/mdsafe" "$doc" | cmp - "$work/want.html" ||
    fail "the packaged shared mdsafe"
  echo "shared: the packages libmdsafe0.1, libmdsafe-dev, mdsafe are lintian clean and run"
fi

# Both kinds in one prefix: the second install changes no library, header,
# CMake or pkg-config file of the first (the files both install are the same
# bytes; programs and the module are simply replaced), and find_package
# gives either library.
both=$work/both
cmake --install "$build" --prefix "$both" >/dev/null
(cd "$both" && find include lib -type f ! -path '*-packages/*' -exec sha256sum {} +) > "$work/static.sums"
grep -q 'mdsafeTargets-static.cmake' "$work/static.sums" || fail "no mdsafeTargets-static.cmake"
cmake --install "$work/build-shared" --prefix "$both" >/dev/null
(cd "$both" && sha256sum --quiet -c "$work/static.sums") || fail "the shared install changed the static one's files"
[ -f "$both/lib/cmake/mdsafe/mdsafeTargets-shared.cmake" ] || fail "no mdsafeTargets-shared.cmake beside the static one"
check_cmake_consumer "$both" both-default example
ldd "$work/both-default/example" | grep -q libmdsafe.so.0.1 || fail "both installed: the default is not the shared library"
check_cmake_consumer "$both" both-static example -DMDSAFE_USE_STATIC_LIBS=ON
if ldd "$work/both-static/example" | grep -q libmdsafe; then fail "MDSAFE_USE_STATIC_LIBS=ON linked the shared library"; fi
check_cmake_consumer "$both" both-static-c example-c -DMDSAFE_USE_STATIC_LIBS=ON
echo "static and shared installs coexist in one prefix"
echo "install test passed"
