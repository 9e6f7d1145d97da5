#!/bin/sh
# SPDX-License-Identifier: MIT
# The two start-up settings of the static handler take effect: it never asks
# where its file lives (no readlink of /proc/self/exe), and its heap keeps
# large buffers (no mmap of 1 MiB or more on one thread) and stays one heap
# for all threads (no 64 MiB arena reservation).
#   static_handler_test.sh HANDLER DOCUMENT
set -eu
handler=$1
doc=$2
command -v strace >/dev/null || { echo "no strace"; exit 77; }
[ -f "$doc" ] || { echo "no $doc"; exit 77; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
fail=0

strace -f -e trace=readlink,readlinkat -o "$log" "$handler" </dev/null >/dev/null
if grep -q 'readlink' "$log"; then
  echo "FAILED: the handler looks up its own file:"; cat "$log"; fail=1
fi

strace -e trace=mmap -o "$log" taskset -c 0 "$handler" <"$doc" >/dev/null
if grep -E 'MAP_ANONYMOUS' "$log" | grep -qE 'mmap\(NULL, [0-9]{7,},'; then
  echo "FAILED: a large buffer was mapped on its own"; fail=1
fi

strace -f -e trace=mmap -o "$log" "$handler" <"$doc" >/dev/null
if grep -qE 'mmap\(NULL, (67108864|134217728),' "$log"; then
  echo "FAILED: a thread got a heap of its own"; fail=1
fi

[ "$fail" = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit "$fail"
