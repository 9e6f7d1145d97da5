#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times mdsafe.render against Python-Markdown followed by bleach, in this one
process, on a document of the shared bench (default document.md), and prints
the median time of each and their ratio. The peers get the bench's allow-list
(peers/policy.json), as its py:md+bleach pipeline does.

  PYTHONPATH=build/python /usr/bin/python3 python/bench.py [FILE]

Needs python3-markdown and python3-bleach (../shared/bench/setup-peers)."""
import json
import pathlib
import statistics
import sys
import time

import bleach
import markdown

import mdsafe

BENCH = pathlib.Path(__file__).resolve().parents[2] / "shared" / "bench"


def median_seconds(fn, runs):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def main():
    path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else BENCH / "corpus" / "document.md"
    text = path.read_text(encoding="utf-8")
    pol = json.loads((BENCH / "peers" / "policy.json").read_text())
    attrs = {"*": pol["global_attributes"]}
    for tag, names in pol["attributes"].items():
        attrs[tag] = names + pol["global_attributes"]
    cleaner = bleach.Cleaner(tags=pol["tags"], attributes=attrs, protocols=pol["protocols"],
                             strip=True, strip_comments=True)
    md = markdown.Markdown()

    def peer():
        cleaner.clean(md.reset().convert(text))

    mdsafe.render(text)
    peer()
    ours = median_seconds(lambda: mdsafe.render(text), 200)
    theirs = median_seconds(peer, 20)
    print("%s, %d bytes: mdsafe.render %.3f ms, Python-Markdown %s + bleach %s %.1f ms: %.0f times faster"
          % (path.name, len(text.encode()), ours * 1e3, markdown.__version__, bleach.__version__,
             theirs * 1e3, theirs / ours))


if __name__ == "__main__":
    main()
