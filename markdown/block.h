// SPDX-License-Identifier: MIT
// The block parser: cuts text into block-level nodes under the tip of the
// tree and collects link reference definitions. Every rule takes the text
// left to parse and returns the bytes it consumed, 0 when it does not apply;
// node text views the input or work buffers that outlive the tree.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "markdown/markdown.h"

namespace md {

// Parses the whole text as a sequence of blocks, adding nodes under the tip.
// A call made while `maxNesting` calls are active parses nothing.
void block(Markdown& p, std::string_view data);

// What the closing-tag and comment-end searches of raw HTML blocks have
// learnt about one text. All the `html` calls of one `block` call look at
// suffixes of the same text, so a search that found nothing (or found the
// first match at some position) need not be repeated for a later start: with
// this the searches stay linear in the text however many "<div>" lines it
// holds. One cache serves one text end; a call with another end resets it.
class HtmlScanCache {
 public:
  // A remembered search: from `from` on, the first match starts at `found`
  // (nullptr: no match before the end of the text).
  struct Entry {
    const char* from = nullptr;
    const char* found = nullptr;
  };

  // The entry for `slot` (one per block tag, one for the comment end) in the
  // text ending at `end`.
  Entry& at(size_t slot, const char* end);

 private:
  const char* end_ = nullptr;
  std::vector<Entry> entries_;
};

// The length of the raw HTML block at the front of `data`, 0 if none; adds
// nothing. `cache` may be nullptr (each call then searches afresh).
size_t htmlBlockLength(std::string_view data, HtmlScanCache* cache = nullptr);

// The raw HTML block rule: the block's length as htmlBlockLength measures
// it, and its HTMLBlock node added when it is not 0. The dispatcher passes
// one cache per text.
size_t html(Markdown& p, std::string_view data, HtmlScanCache* cache);

// The five positions a destination-and-title scan finds. `lineEnd` is 0 when
// the text there is no valid destination with an optional title.
struct LinkRefScan {
  size_t linkStart = 0;
  size_t linkEnd = 0;
  size_t titleStart = 0;  // titleStart == titleEnd: no title (or an empty one)
  size_t titleEnd = 0;
  size_t lineEnd = 0;
};

// Scans the destination and optional title of a definition from `i`.
LinkRefScan scanLinkRef(std::string_view data, size_t i);

// If a link reference definition starts at the front of `data` (the start of
// a line), stores it in `p.refs` and returns its length: the position of the
// line break that ends its last line, or the text's length. 0 if none.
size_t isReference(Markdown& p, std::string_view data);

}  // namespace md
