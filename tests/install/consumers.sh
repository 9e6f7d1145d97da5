#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the library as a user would and builds the README's examples
# against it: this (static) build, then a shared build made here, each into
# a scratch prefix; the C++ example with find_package, the C example with
# pkg-config. Each must turn the document into the handler's bytes.
#   consumers.sh SOURCE BUILD WORK DOCUMENT HANDLER
set -euo pipefail
src=$1 build=$2 work=$3 doc=$4 handler=$5
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*" >&2; exit 1; }

python3 "$src/tests/install/readme_examples.py" "$src/README.md" "$work/example"
"$handler" < "$doc" > "$work/want.html"

# Only bin/, include/mdsafe/, lib*/ and share/; only the public headers,
# self-contained, including nothing but each other and the standard library.
check_layout() {
  local p=$1 entry h
  for entry in "$p"/*; do
    case ${entry##*/} in bin | include | lib | lib64 | share) ;; *) fail "$p holds ${entry##*/}" ;; esac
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

# Builds both examples against prefix $1 and runs them on the document.
check_consumers() {
  local p=$1 name=$2 pcdir
  cmake -S "$work/example" -B "$work/$name-cpp" -DCMAKE_PREFIX_PATH="$p" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$work/$name-cpp" >/dev/null
  "$work/$name-cpp/example" < "$doc" | cmp - "$work/want.html" || fail "$name: the C++ example's output differs"
  pcdir=$(dirname "$(find "$p" -name mdsafe.pc)")
  # shellcheck disable=SC2046  # pkg-config prints separate flags
  cc -std=c99 -Wall -Wextra -Werror "$work/example/example.c" -o "$work/$name-c" \
    $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs mdsafe)
  LD_LIBRARY_PATH="$(dirname "$pcdir")" "$work/$name-c" < "$doc" | cmp - "$work/want.html" ||
    fail "$name: the C example's output differs"
  echo "$name: layout, headers, C++ and C consumers ok"
}

cmake --install "$build" --prefix "$work/static" >/dev/null
check_layout "$work/static"
find "$work/static" -name 'libmdsafe.so*' | grep -q . && fail "the static install holds a shared library"
# Only the public functions are global in the archive (weak template code of
# libstdc++ aside), so no internal name can clash with a program's own.
leaked=$(nm -g --defined-only "$(find "$work/static" -name libmdsafe.a)" |
  awk 'NF == 3 && $2 ~ /^[TDBR]$/ {print $3}' | grep -Ev '^(mdsafe_|_ZN6mdsafe)' || true)
[ -z "$leaked" ] || fail "libmdsafe.a has internal global symbols: $(echo "$leaked" | head -5)"
check_consumers "$work/static" static
module=$(find "$work/static" -name 'mdsafe*.so' -path '*-packages/*')
if [ -n "$module" ]; then
  PYTHONPATH=$(dirname "$module") /usr/bin/python3 -c 'import mdsafe; assert mdsafe.render("*a*") == "<p><em>a</em></p>\n"' ||
    fail "the installed Python module"
fi

cmake -S "$src" -B "$work/build-shared" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DMDSAFE_TESTS=OFF -DMDSAFE_PYTHON=OFF -DMDSAFE_WERROR=ON >/dev/null
cmake --build "$work/build-shared" -j8 >/dev/null
cmake --install "$work/build-shared" --prefix "$work/shared" >/dev/null
check_layout "$work/shared"
lib=$(find "$work/shared" -name 'libmdsafe.so.*.*.*')
[ -n "$lib" ] || fail "no libmdsafe.so in the shared install"
readelf -d "$lib" | grep -q 'SONAME.*\[libmdsafe\.so\.0\.1\]' || fail "SONAME: $(readelf -d "$lib" | grep SONAME)"
leaked=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -Ev '^(mdsafe_|_ZN6mdsafe)' || true)
[ -z "$leaked" ] || fail "libmdsafe.so exports more than the API: $(echo "$leaked" | head -5)"
check_consumers "$work/shared" shared
# The consumers run the shared library, not a copy of it.
ldd "$work/shared-cpp/example" | grep -q libmdsafe.so.0.1 || fail "the C++ example does not link libmdsafe.so"
echo "install test passed"
