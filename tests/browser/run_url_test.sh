#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the URL test against Node's URL parser; skipped (status 77) without node.
if ! command -v node >/dev/null 2>&1; then
  echo "skipped: node (Node.js) is not installed; the URL test needs its URL parser"
  exit 77
fi
exec node "$(dirname "$0")/url_browser_test.js" "$@"
