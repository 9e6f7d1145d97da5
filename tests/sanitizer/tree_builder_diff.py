#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Containment against an HTML5 tree builder (python3-html5lib, used as a
black box): random tag soups through the sanitizer and random Markdown
through the handler, each output parsed where a page would embed it, inside
a div, a list item and a table cell, each followed by page content.

The output must stay where it was put: the page outside the output's
element keeps the shape it has with nothing in it, every element the output
writes is in that element's subtree (the tree builder may add some, it must
lose none), and so is all of its text.

The host element and what surrounds it are written into the fragment, whose
context is a plain div: were the host itself the context, the tree builder
would ignore every end tag that could close it, and no escape could show.
(In a fragment, html5lib drops a table start tag that closes an open table
instead of reading it again as browsers do; such an output fails either way.)

Usage: tree_builder_diff.py --handler PATH --sanitizer PATH
           [--cases N | --seconds S] [--seed N] [--jobs N]
Exit status 0 when every case held, 1 when one did not, 77 when html5lib is
missing.
"""

import argparse
import collections
import concurrent.futures
import html.parser
import random
import subprocess
import sys
import time

try:
    import html5lib
except ImportError:
    print("tree_builder_diff: python3-html5lib is not installed", file=sys.stderr)
    sys.exit(77)

# Where an output goes ("|"), as a page has it. "data-frame" marks the page's
# own elements: the policy allows no data- attribute, so output cannot forge
# one.
HOSTS = [
    ("a div", '<div data-frame=host><div data-frame=root>|</div><p data-frame=after>AFTER</p>'
     '</div><div data-frame=next>NEXT</div>'),
    ("a list item", '<ul><li data-frame=host><div data-frame=root>|</div>'
     '<p data-frame=after>AFTER</p></li><li data-frame=next>NEXT</li></ul>'),
    ("a table cell", '<table><tbody><tr><td data-frame=host><div data-frame=root>|</div>'
     '<p data-frame=after>AFTER</p></td><td data-frame=next>NEXT</td></tr></tbody></table>'),
]
WHITESPACE = " \t\n\r\f"


def parse(page):
    return html5lib.parseFragment(page, container="div", treebuilder="etree",
                                  namespaceHTMLElements=False)


def shape(node, out):
    """The tree as markup, whitespace-only text left out and the root's
    content elided."""
    if node.get("data-frame") == "root":
        out.append("<root>…</root>")
    else:
        out.append("<%s %s>" % (node.tag, sorted(node.attrib.items())))
        if node.text and node.text.strip(WHITESPACE):
            out.append(node.text)
        for child in node:
            shape(child, out)
        out.append("</%s>" % node.tag)
    if node.tail and node.tail.strip(WHITESPACE):
        out.append(node.tail)
    return out


def page_shape(fragment):
    out = [fragment.text or ""]
    for child in fragment:
        shape(child, out)
    return "".join(out)


def find_root(fragment):
    for e in fragment.iter():
        if e.get("data-frame") == "root":
            return e
    return None


def subtree(root):
    """Element names and non-blank text characters inside root."""
    names = collections.Counter()
    text = collections.Counter()
    for e in root.iter():
        if e is not root:
            names[e.tag] += 1
            text.update(c for c in e.tail or "" if c not in WHITESPACE)
        text.update(c for c in e.text or "" if c not in WHITESPACE)
    return names, text


class Written(html.parser.HTMLParser):
    """What an output writes: its start tags by name and its text."""

    def __init__(self, data):
        super().__init__(convert_charrefs=True)
        self.names = collections.Counter()
        self.text = collections.Counter()
        self.feed(data)
        self.close()

    def handle_starttag(self, tag, attrs):
        self.names[tag] += 1

    def handle_data(self, data):
        self.text.update(c for c in data if c not in WHITESPACE)


SKELETONS = [page_shape(parse(page.replace("|", ""))) for _, page in HOSTS]


def problems(output):
    """How the output fails to stay in each host, empty when it holds."""
    written = Written(output)
    found = []
    for (where, page), skeleton in zip(HOSTS, SKELETONS):
        tree = parse(page.replace("|", output))
        root = find_root(tree)
        if root is None:
            found.append("in %s: the container is gone" % where)
            continue
        got = page_shape(tree)
        if got != skeleton:
            at = next((i for i, (a, b) in enumerate(zip(got, skeleton)) if a != b),
                      min(len(got), len(skeleton)))
            found.append("in %s: the page around it changes: …%s" % (where, got[max(0, at - 30):at + 50]))
            continue
        names, text = subtree(root)
        lost = written.names - names
        if lost:
            found.append("in %s: elements lost: %s" % (where, dict(lost)))
        if text != written.text:
            found.append("in %s: text differs: missing %s, extra %s" % (
                where, dict(written.text - text), dict(text - written.text)))
    return found


# ---------------------------------------------------------------- generators

TAGS = ("p div h1 h2 h3 h4 h5 h6 ul ol li dl dt dd table caption colgroup col thead "
        "tbody tfoot tr td th blockquote pre section article aside details summary "
        "figure figcaption hgroup hr br a b i em strong span code small sub sup s u mark "
        "ruby rt rp del ins q abbr cite dfn samp var tt strike bdi bdo time img wbr "
        "form button select option nobr font center main nav header footer address menu "
        "listing xmp textarea object template svg math p li td table").split()
ATTRS = ['', '', '', ' href="/x"', ' title=t', ' src=/i.png', ' open', ' dir=rtl', " class='c'"]
TEXT = ["a", "b c", " ", "&amp;", "&lt;", "<", ">", "é", "x&#65;", "\n", "\n\n"]
OTHER = ["<!--c-->", "<br/>", "<hr/>", "<script>s</script>", "<title>t", "<object>o</object>",
         "<style>y</style>", "</br>", "</p>", "<p/>"]


def soup_piece(rng):
    r = rng.random()
    if r < 0.55:
        return "<%s%s%s>" % (rng.choice(TAGS), rng.choice(ATTRS), "/" if rng.random() < 0.05 else "")
    if r < 0.8:
        return "</%s>" % rng.choice(TAGS)
    if r < 0.95:
        return rng.choice(TEXT)
    return rng.choice(OTHER)


def soup(rng):
    return [soup_piece(rng) for _ in range(rng.randint(1, 30))]


# The elements that the tree builder closes, moves or drops by rules of
# their own, without attributes, so that their combinations come often.
RULED = ("p div h1 h2 ul ol li dl dt dd table caption colgroup col tbody tr td th a b "
         "ruby rt rp span pre hr br blockquote section").split()


def ruled_soup(rng):
    pieces = []
    for _ in range(rng.randint(1, 40)):
        r = rng.random()
        if r < 0.55:
            pieces.append("<%s>" % rng.choice(RULED))
        elif r < 0.85:
            pieces.append("</%s>" % rng.choice(RULED))
        else:
            pieces.append(rng.choice(["x", "y ", "\n"]))
    return pieces


MD_PREFIXES = ["", "", "", "> ", "- ", "  ", "1. ", "* ", "  - ", "    ", "> - ", "- > "]
MD_LINES = ["# h", "## head", "###### x", "text", "*em* and **strong**", "`code`",
            "[link](/u)", "---", "```", "", "", "a  ", "1) x", "+ y"]


def md_line(rng):
    prefix = rng.choice(MD_PREFIXES)
    r = rng.random()
    if r < 0.4:
        body = rng.choice(MD_LINES)
    elif r < 0.7:
        body = "".join(soup_piece(rng) for _ in range(rng.randint(1, 6)))
    else:
        body = rng.choice(MD_LINES) + " " + "".join(soup_piece(rng) for _ in range(rng.randint(1, 4)))
    return prefix + body.replace("\n", " ")


def markdown(rng):
    return [md_line(rng) + "\n" for _ in range(rng.randint(1, 12))]


# ------------------------------------------------------------------ the run

def filtered(program, pieces):
    res = subprocess.run([program], input="".join(pieces).encode(), stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, timeout=30, check=False)
    if res.returncode != 0:
        return None
    return res.stdout.decode("utf-8", "replace")


def check(program, pieces):
    out = filtered(program, pieces)
    if out is None:
        return ["the filter failed"], ""
    return problems(out), out


def shrink(program, pieces):
    """A smaller input that still fails: whole pieces dropped, then runs of
    characters, halving the run's length down to one."""
    i = 0
    while i < len(pieces):
        fewer = pieces[:i] + pieces[i + 1:]
        if check(program, fewer)[0]:
            pieces = fewer
        else:
            i += 1
    text = "".join(pieces)
    n = len(text) // 2
    while n >= 1:
        i = 0
        while i < len(text):
            shorter = text[:i] + text[i + n:]
            if check(program, [shorter])[0]:
                text = shorter
            else:
                i += n
        n //= 2
    return text


def cases(seed):
    """Endless (program kind, pieces) pairs, the same for the same seed."""
    rng = random.Random(seed)
    while True:
        r = rng.random()
        if r < 0.35:
            yield "sanitizer", soup(rng)
        elif r < 0.65:
            yield "sanitizer", ruled_soup(rng)
        else:
            yield "handler", markdown(rng)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--handler", required=True)
    ap.add_argument("--sanitizer", required=True)
    ap.add_argument("--cases", type=int, default=3000)
    ap.add_argument("--seconds", type=float, help="run for this long instead of --cases")
    ap.add_argument("--seed", type=int, default=18)
    ap.add_argument("--jobs", type=int, default=4)
    args = ap.parse_args()
    programs = {"handler": args.handler, "sanitizer": args.sanitizer}

    start = time.monotonic()
    gen = cases(args.seed)
    done = 0
    failures = []
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        while True:
            if args.seconds is None:
                batch = min(500, args.cases - done)
            else:
                batch = 0 if time.monotonic() - start >= args.seconds else 200
            if batch <= 0:
                break
            work = [next(gen) for _ in range(batch)]
            found = pool.map(check, [programs[kind] for kind, _ in work],
                             [pieces for _, pieces in work], chunksize=25)
            failures += [w for w, f in zip(work, found) if f[0]]
            done += batch
            if len(failures) >= 100:
                break

    # The smallest forms of the first failures, each once.
    shown = set()
    for kind, pieces in failures[:12]:
        small = shrink(programs[kind], pieces)
        found, out = check(programs[kind], [small])
        if out in shown:
            continue
        shown.add(out)
        print("FAIL (%s): %r" % (kind, small))
        print("  output: %r" % out)
        for p in found:
            print("  " + p)
        if len(shown) == 6:
            break
    print("%d cases in %.1f s, %d failed" % (done, time.monotonic() - start, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
