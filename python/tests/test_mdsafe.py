# SPDX-License-Identifier: MIT
"""The Python module against the programs built beside it: the same bytes as
the handler (and as the engine and the sanitizer alone) on every corpus file
and every conformance input, str and bytes input, bytes that are not UTF-8,
the newline option, and eight threads at once."""
import concurrent.futures
import json
import os
import pathlib
import re
import subprocess
import threading
import time

import pytest

import mdsafe

SOURCE = pathlib.Path(os.environ.get("MDSAFE_SOURCE", pathlib.Path(__file__).parents[2]))
SHARED = SOURCE.parent / "shared"
CORPUS = SHARED / "bench" / "corpus"
CASES = SHARED / "conformance" / "cases.json"


def run(env_name, data):
    """Standard output of the program named by the environment variable."""
    prog = os.environ.get(env_name)
    if not prog:
        pytest.skip(env_name + " is not set (run through ctest)")
    return subprocess.run([prog], input=data, stdout=subprocess.PIPE, check=True).stdout


def handler(data):
    out = run("MDSAFE_HANDLER", data)
    assert out.endswith(b"\n")
    return out[:-1]


def corpus_files():
    return sorted(CORPUS.glob("*.md")) if CORPUS.is_dir() else []


@pytest.mark.skipif(not corpus_files(), reason="no shared bench corpus beside the checkout")
@pytest.mark.parametrize("path", corpus_files(), ids=lambda p: p.name)
def test_corpus_same_bytes_as_handler(path):
    data = path.read_bytes()
    want = handler(data)
    assert mdsafe.render(data).encode("utf-8") == want
    assert mdsafe.render(data.decode("utf-8")).encode("utf-8") == want


@pytest.mark.skipif(not CASES.is_file(), reason="no shared conformance cases beside the checkout")
def test_conformance_inputs_same_bytes_as_the_programs():
    cases = json.loads(CASES.read_text(encoding="utf-8"))
    assert cases
    alone = {"engine": ("MDSAFE_ENGINE", mdsafe.markdown_to_html),
             "sanitize": ("MDSAFE_SANITIZER", mdsafe.sanitize_html)}
    for c in cases:
        data = c["input"].encode("utf-8")
        assert mdsafe.render(c["input"]).encode("utf-8") == handler(data), c["id"]
        if c["level"] in alone:
            prog, fn = alone[c["level"]]
            assert fn(c["input"]).encode("utf-8") == run(prog, data), c["id"]


def test_str_and_bytes_give_the_same_str():
    for text in ["", "Hello *world*", "é ü ✓ 😀 [x](/é)", "<script>x</script><b>y</b>", "a\0b"]:
        got = mdsafe.render(text)
        assert isinstance(got, str)
        assert got == mdsafe.render(text.encode("utf-8")), text
    assert mdsafe.render("Hello *world*") == "<p>Hello <em>world</em></p>\n"
    assert mdsafe.render(b"a\xffb \xe2\x9c") == "<p>a\ufffdb \ufffd</p>\n"
    assert mdsafe.sanitize_html(b"<script>x</script><b onclick=y>z</b>") == "<b>z</b>"
    assert mdsafe.markdown_to_html("<i>x</i>") == "<p><i>x</i></p>\n"


# Bytes that are not UTF-8 pass through the filter as they are (in a URL
# they are percent-encoded); the str holds U+FFFD for each bad sequence, as
# bytes.decode("utf-8", "replace") gives.
@pytest.mark.parametrize("data", [b"a\xffb", b"\x80\x80 *x*", b"\xed\xa0\x80", b"\xc3", b"<b>\xfe</b>\x00",
                                  b"[l](/\xff) ![i](\xc0\xaf)"])
def test_invalid_utf8_becomes_replacement_characters(data):
    assert mdsafe.render(data) == handler(data).decode("utf-8", "replace")


def test_errors_are_exceptions():
    with pytest.raises(UnicodeEncodeError):
        mdsafe.render("lone \ud800 surrogate")
    with pytest.raises(TypeError):
        mdsafe.render(42)
    with pytest.raises(TypeError):
        mdsafe.render(bytearray(b"x"))
    with pytest.raises(TypeError):
        mdsafe.render("x", True)  # the option is keyword-only


def test_normalize_newlines():
    assert mdsafe.render("a\r\n===\r\n", normalize_newlines=True) == "<h1>a</h1>\n"
    assert mdsafe.render(b"a\r\n===\r\n", normalize_newlines=True) == "<h1>a</h1>\n"
    assert mdsafe.render("a\r\n===\r\n") == handler(b"a\r\n===\r\n").decode()
    assert "<h1>" not in mdsafe.render("a\r\n===\r\n")
    assert mdsafe.markdown_to_html("x\r\r    y\r", normalize_newlines=True) == \
        mdsafe.markdown_to_html("x\n\n    y\n")


def test_eight_threads_at_once():
    docs = [p.read_bytes() for p in corpus_files() if p.stat().st_size < 1 << 20]
    docs += [b"# T\r\n\r\n*a* [b](http://x) <script>y</script>", "é *ü*", b"\xff" * 100]
    want = [mdsafe.render(d) for d in docs]
    jobs = [i % len(docs) for i in range(16 * len(docs))]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        got = list(pool.map(lambda i: (i, mdsafe.render(docs[i])), jobs))
    for i, out in got:
        assert out == want[i]


def test_the_gil_is_released_while_converting():
    # A ticker thread needs the GIL to record a tick: ticks inside the window
    # of one long conversion show that the conversion did not hold it.
    big = "Some *emphasis* and a [link](http://example.com).\n\n" * 80000  # about 4 MB
    ticks, window, done = [], [], threading.Event()

    def ticker():
        while not done.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.001)

    t = threading.Thread(target=ticker)
    t.start()
    try:
        time.sleep(0.01)
        window.append(time.perf_counter())
        mdsafe.render(big)
        window.append(time.perf_counter())
    finally:
        done.set()
        t.join()
    start, end = window
    assert end - start > 0.02, "the conversion was too short to tell"
    assert any(start + 0.005 < x < end - 0.005 for x in ticks)


def test_version():
    assert re.fullmatch(r"\d+\.\d+\.\d+", mdsafe.__version__)


def test_readme_example_runs():
    readme = (SOURCE / "README.md").read_text(encoding="utf-8")
    section = readme.split("## Use it as a library", 1)[1].split("\n## ", 1)[0]
    blocks = re.findall(r"```python\n(.*?)```", section, re.S)
    assert blocks, "no Python example in the README's library section"
    for code in blocks:
        exec(compile(code, "README.md", "exec"), {})
