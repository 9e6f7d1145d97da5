# SPDX-License-Identifier: MIT
"""Markdown to an HTML fragment that is safe to embed in a web page."""
from typing import Iterable, Optional, Union

from typing_extensions import Buffer

__version__: str

_Text = Union[str, Buffer]
_Extensions = Optional[Union[str, Iterable[str]]]

def render(text: _Text, *, normalize_newlines: bool = False, strip_bom: bool = False,
           valid_utf8: bool = False, gfm: bool = False, extensions: _Extensions = None,
           threads: int = 1, footnote_prefix: str = "") -> str: ...
def render_bytes(text: _Text, *, normalize_newlines: bool = False, strip_bom: bool = False,
                 valid_utf8: bool = False, gfm: bool = False, extensions: _Extensions = None,
                 threads: int = 1, footnote_prefix: str = "") -> bytes: ...
def markdown_to_html(text: _Text, *, normalize_newlines: bool = False, strip_bom: bool = False,
                     valid_utf8: bool = False, gfm: bool = False,
                     extensions: _Extensions = None, threads: int = 1, footnote_prefix: str = "") -> str: ...
def markdown_to_html_bytes(text: _Text, *, normalize_newlines: bool = False,
                           strip_bom: bool = False, valid_utf8: bool = False, gfm: bool = False,
                           extensions: _Extensions = None, threads: int = 1, footnote_prefix: str = "") -> bytes: ...
def sanitize_html(html: _Text, *, gfm: bool = False) -> str: ...
def sanitize_html_bytes(html: _Text, *, gfm: bool = False) -> bytes: ...
