#!/bin/sh
# SPDX-License-Identifier: MIT
# `pip install --no-build-isolation .` as a Python user runs it, offline: in
# a fresh virtual environment that sees the system's setuptools, with no
# package index; then the installed module is imported and used.
# Usage: pip_install_test.sh SOURCE PYTHON. Exit 77 (skipped) when the
# interpreter has no venv or setuptools.
set -eu
src=$1 python=$2
"$python" -c 'import ensurepip, setuptools' 2>/dev/null ||
  { echo "$python has no venv (ensurepip) or setuptools: skipped"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$python" -m venv --system-site-packages "$scratch/venv"
cd "$scratch"
MDSAFE_BUILD_BASE="$scratch/build" PIP_NO_INDEX=1 PIP_FIND_LINKS= PIP_DISABLE_PIP_VERSION_CHECK=1 \
  "$scratch/venv/bin/pip" install --no-build-isolation --no-index -q "$src" >"$scratch/pip.log" 2>&1 ||
  { cat "$scratch/pip.log"; echo "FAIL: pip install"; exit 1; }
"$scratch/venv/bin/python" - <<'PY'
import mdsafe, sys
assert "/venv/" in mdsafe.__file__, mdsafe.__file__
assert mdsafe.render("Hello *world*") == "<p>Hello <em>world</em></p>\n"
print("pip installed", mdsafe.__file__.rsplit("/", 1)[1], mdsafe.__version__, "into a fresh venv; it imports and renders")
PY
