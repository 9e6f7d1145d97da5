#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The README's performance table: the handler beside md2html and cmark on
large.md of the shared bench, 10 MB of "- a" lines and 1 MB of "_a"; the
median wall time of 5 whole-process runs and the peak RSS (GNU time,
/usr/bin/time, which Debian's `time` package installs).

  bench/table.py [--handler build/handler] [--corpus ../shared/bench/corpus]

md2html is looked for in $BENCH_PEERS/bin (default /tmp/peers/bin, where the
shared bench's setup-peers puts it), cmark on PATH; a missing one is left out.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time


def run(argv, path):
    """Wall seconds of one run of argv on file path."""
    with open(path, "rb") as f:
        start = time.perf_counter()
        status = subprocess.run(argv, stdin=f, stdout=subprocess.DEVNULL).returncode
        wall = time.perf_counter() - start
    if status != 0:
        raise SystemExit("%s failed on %s" % (argv[0], path))
    return wall


def peak(argv, path):
    """Peak RSS in bytes of one run, from GNU time: a child's own ru_maxrss
    would count the Python process it was forked from."""
    with open(path, "rb") as f:
        r = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdin=f,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return int(r.stderr.split()[-1]) * 1024


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--handler", default="build/handler")
    ap.add_argument("--corpus", default=os.path.join(here, "..", "..", "shared", "bench", "corpus"))
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()

    peers = os.path.join(os.environ.get("BENCH_PEERS", "/tmp/peers"), "bin", "md2html")
    targets = [("handler", [a.handler])]
    if os.access(peers, os.X_OK):
        targets.append(("md2html", [peers]))
    if shutil.which("cmark"):
        targets.append(("cmark", ["cmark"]))

    tmp = tempfile.mkdtemp()
    inputs = [("large.md, 8.5 MB of real documentation", os.path.join(a.corpus, "large.md"))]
    for name, unit, size in (("10 MB of \"- a\" lines", b"- a\n", 10 * 1000 * 1000),
                             ("1 MB of \"_a\"", b"_a", 1000 * 1000)):
        path = os.path.join(tmp, unit.decode().strip() + ".md")
        with open(path, "wb") as f:
            f.write(unit * (size // len(unit)))
        inputs.append((name, path))

    print("| input | " + " | ".join(n for n, _ in targets) + " |")
    print("| --- |" + " --- |" * len(targets))
    for label, path in inputs:
        cells = []
        for _, argv in targets:
            t = statistics.median(run(argv, path) for _ in range(a.runs))
            cells.append("%s, %d MB" % ("%.0f ms" % (t * 1000) if t < 1 else "%.2f s" % t,
                                        round(peak(argv, path) / 1e6)))
        print("| %s | %s |" % (label, " | ".join(cells)))
    shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
