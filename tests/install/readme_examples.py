#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the examples of the README's "Use it as a library" section into a
folder, as the install test builds them: example.cc, CMakeLists.txt,
example.c, example.py. Fails when one is missing."""
import pathlib
import re
import sys

NAMES = {"cpp": "example.cc", "cmake": "CMakeLists.txt", "c": "example.c", "python": "example.py"}


def main(readme, out):
    text = pathlib.Path(readme).read_text(encoding="utf-8")
    section = text.split("\n## Use it as a library\n", 1)[1].split("\n## ", 1)[0]
    found = {}
    for lang, code in re.findall(r"^```(\w+)\n(.*?)^```$", section, re.S | re.M):
        if lang in NAMES and lang not in found:
            found[lang] = code
    missing = sorted(set(NAMES) - set(found))
    if missing:
        sys.exit("README: no %s example in the library section" % ", ".join(missing))
    out = pathlib.Path(out)
    out.mkdir(parents=True, exist_ok=True)
    for lang, code in found.items():
        (out / NAMES[lang]).write_text(code, encoding="utf-8")


if __name__ == "__main__":
    main(*sys.argv[1:])
