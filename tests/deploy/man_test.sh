#!/bin/sh
# SPDX-License-Identifier: MIT
# Each manual page renders with man -l, without a warning from the
# formatter, and shows its name and its sections.
# Usage: man_test.sh PAGE... Exit 77 (skipped) without man.
set -eu
command -v man >/dev/null || { echo "man is not installed: skipped"; exit 77; }
err=$(mktemp)
trap 'rm -f "$err"' EXIT
for page in "$@"; do
  name=$(basename "$page" | sed 's/\.[0-9]$//')
  text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$err")
  if [ -s "$err" ]; then
    echo "$page: warnings:"; cat "$err"; exit 1
  fi
  for want in NAME SYNOPSIS DESCRIPTION "SEE ALSO" "$name -"; do
    printf '%s\n' "$text" | grep -q -- "$want" || { echo "$page: no '$want' in:"; printf '%s\n' "$text"; exit 1; }
  done
  echo "$page: $(printf '%s\n' "$text" | wc -l) lines"
done
