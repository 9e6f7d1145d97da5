# SPDX-License-Identifier: MIT
"""The Python module against the programs built beside it: the same bytes as
the handler (and as the engine and the sanitizer alone) on every corpus file
and every conformance input, str and bytes input, bytes that are not UTF-8,
the input options, buffers in and bytes out, signatures that match the stub,
and eight threads at once."""
import ast
import concurrent.futures
import inspect
import json
import os
import pathlib
import re
import subprocess
import sys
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


# A str is read in place when it is ASCII and encoded by the module otherwise,
# and the output str is made at the width its widest character needs; a
# large document does both without the GIL. Each width, in and out, small and
# large, against the handler's bytes (a str of the wrong width would not
# compare equal); the last output does not fit the room made for it.
@pytest.mark.parametrize("text", ["plain *ascii*", "caf\xe9 *\xfc*\x00", "\u0100 \u2713 [l](/\u20ac)",
                                  "astral \U0001F600 <b title=\U0001F600>\xe9</b>", "&<" * 9])
@pytest.mark.parametrize("times", [1, 40000], ids=["small", "large"])
def test_str_of_every_width_same_as_handler(text, times):
    doc = (text + "\n\n") * times
    want = handler(doc.encode("utf-8"))
    assert mdsafe.render_bytes(doc) == want
    assert mdsafe.render(doc) == want.decode("utf-8")
    assert mdsafe.sanitize_html(doc) == run("MDSAFE_SANITIZER", doc.encode("utf-8")).decode("utf-8")


def test_a_str_keeps_no_utf8_copy_of_itself():
    # str.__sizeof__ counts the UTF-8 form that a str may cache beside its
    # characters; a call must not leave one behind on the caller's str.
    for text in ["caf\xe9 " * 50000, "\u2713 " * 50000, "\U0001F600 " * 50000]:
        before = sys.getsizeof(text)
        mdsafe.render(text)
        mdsafe.sanitize_html(text)
        assert sys.getsizeof(text) == before


# Bytes that are not UTF-8 pass through the filter as they are (in a URL
# they are percent-encoded); the str holds U+FFFD for each bad sequence, as
# bytes.decode("utf-8", "replace") gives.
@pytest.mark.parametrize("data", [b"a\xffb", b"\x80\x80 *x*", b"\xed\xa0\x80", b"\xc3", b"<b>\xfe</b>\x00",
                                  b"[l](/\xff) ![i](\xc0\xaf)"])
def test_invalid_utf8_becomes_replacement_characters(data):
    assert mdsafe.render(data) == handler(data).decode("utf-8", "replace")
    large = data + b"\n\n\xf0\x9f\x98\x80 *x*\n\n" * 20000
    assert mdsafe.render(large) == handler(large).decode("utf-8", "replace")


def test_errors_are_exceptions():
    for text in ["lone \ud800 surrogate", "x" * 100000 + "\udfff", "\U0001F600" * 50000 + "\ud800"]:
        with pytest.raises(UnicodeEncodeError):
            mdsafe.render(text)
        with pytest.raises(UnicodeEncodeError):
            mdsafe.sanitize_html_bytes(text)
    with pytest.raises(TypeError):
        mdsafe.render(42)
    with pytest.raises(TypeError):
        mdsafe.render(["x"])
    with pytest.raises(TypeError):
        mdsafe.render("x", True)  # the options are keyword-only
    with pytest.raises(ValueError, match="unknown construct"):
        mdsafe.render("x", extensions=["tables", "tabels"])
    with pytest.raises(TypeError):
        mdsafe.render("x", threads=-1)


def test_normalize_newlines():
    assert mdsafe.render("a\r\n===\r\n", normalize_newlines=True) == "<h1>a</h1>\n"
    assert mdsafe.render(b"a\r\n===\r\n", normalize_newlines=True) == "<h1>a</h1>\n"
    assert mdsafe.render("a\r\n===\r\n") == handler(b"a\r\n===\r\n").decode()
    assert "<h1>" not in mdsafe.render("a\r\n===\r\n")
    assert mdsafe.markdown_to_html("x\r\r    y\r", normalize_newlines=True) == \
        mdsafe.markdown_to_html("x\n\n    y\n")


def test_any_buffer_in_and_bytes_out():
    data = b"*a* \xff [l](/\xfe)"
    want = handler(data)
    for text in [data, bytearray(data), memoryview(data), memoryview(b"xx" + data)[2:]]:
        assert mdsafe.render_bytes(text) == want, type(text)
        assert mdsafe.render(text) == want.decode("utf-8", "replace"), type(text)
    assert mdsafe.markdown_to_html_bytes(b"<i>\xff</i>") == b"<p><i>\xff</i></p>\n"
    assert mdsafe.sanitize_html_bytes(bytearray(b"<b onclick=x>\xff</b>")) == b"<b>\xff</b>"
    # A writable buffer is copied before the GIL is released.
    buf = bytearray(b"# T\n" * 1000)
    assert mdsafe.render(buf) == mdsafe.render(bytes(buf))


def test_web_form_options():
    form = dict(normalize_newlines=True, strip_bom=True, valid_utf8=True)
    assert mdsafe.render(b"\xef\xbb\xbfa\xff\r\n===\r\n", **form) == "<h1>a\ufffd</h1>\n"
    assert mdsafe.render_bytes(b"a\x00b", valid_utf8=True) == b"<p>a\xef\xbf\xbdb</p>\n"
    assert mdsafe.render(b"\xef\xbb\xbf# x") == "<p>\ufeff# x</p>\n"  # off by default


def test_threads_give_the_same_bytes():
    big = b"# h\n\n- *a* <b onclick=x>b</b> [l](javascript:x)\n\n    code\n\n" * 60000
    want = mdsafe.render_bytes(big)
    assert want == handler(big)
    for threads in (0, 2, 8):
        assert mdsafe.render_bytes(big, threads=threads) == want


def test_footnote_prefix_goes_before_every_footnote_id():
    doc = "a[^n]\n\n[^n]: note\n"
    out = mdsafe.render(doc, gfm=True, footnote_prefix="c7-")
    assert 'href="#c7-fn-1" id="c7-fnref-1"' in out and 'id="c7-fn-1"' in out
    assert mdsafe.render(doc, gfm=True) == out.replace("c7-", "")


def test_signatures_match_the_stub():
    stub = ast.parse((SOURCE / "python" / "mdsafe.pyi").read_text(encoding="utf-8"))
    declared = {f.name: f for f in stub.body if isinstance(f, ast.FunctionDef)}
    public = {n for n in dir(mdsafe) if not n.startswith("_")}
    assert set(declared) == public
    for name, f in declared.items():
        sig = inspect.signature(getattr(mdsafe, name))
        stub_params = [a.arg for a in f.args.args] + [a.arg for a in f.args.kwonlyargs]
        assert list(sig.parameters) == stub_params, name
        defaults = [ast.literal_eval(d) for d in f.args.kw_defaults]
        assert [p.default for p in sig.parameters.values()][1:] == defaults, name
    assert (SOURCE / "python" / "py.typed").is_file()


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
