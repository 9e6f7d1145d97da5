#!/bin/sh
# SPDX-License-Identifier: MIT
# The binary that deploy/Containerfile copies into its empty final stage runs
# with nothing else around it: no loader, no C library, no /dev, no /tmp, no
# environment, as an unprivileged user.
# Usage: chroot_test.sh HANDLER DOCUMENT. Exit 77 (skipped) when not root.
set -eu
handler=$1 doc=$2
[ "$(id -u)" -eq 0 ] || { echo "chroot needs root: skipped"; exit 77; }
root=$(mktemp -d) out=$(mktemp)
trap 'rm -rf "$root" "$out"' EXIT
chmod 755 "$root"
cp "$handler" "$root/mdsafe-handler"
env -i "$(command -v chroot)" --userspec=65534:65534 "$root" /mdsafe-handler <"$doc" >"$out"
[ -s "$out" ]
"$handler" <"$doc" | cmp - "$out"
[ "$(ls -A "$root")" = mdsafe-handler ]
echo "mdsafe-handler runs alone in an empty root"
