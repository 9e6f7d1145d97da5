// SPDX-License-Identifier: MIT
// mdsafe turns a Markdown document into an HTML fragment that is safe to
// embed in a web page. The Markdown engine converts the text (raw HTML and any
// link scheme pass through it); the HTML sanitizer then re-reads that HTML as
// tokens and keeps only what a fixed user-content policy allows, in one
// canonical form: text structure, emphasis, lists, tables, quotations, links
// and images stay; scripts, styles, forms, frames, embedded objects,
// event-handler and style attributes go, and so does every URL whose scheme
// is not http, https or mailto (relative URLs stay). Links get
// rel="nofollow".
//
// What every function here guarantees:
//   - Any byte string is valid input: NUL bytes, invalid UTF-8 and hostile
//     nesting included. Nothing is rejected, nothing is logged, no exception
//     is thrown except std::bad_alloc when memory runs out.
//   - Time and memory are linear in the input's length.
//   - Bytes that are not valid UTF-8 pass through as they are (in a URL they
//     are percent-encoded).
//   - Thread safety: the policy is built once, on first use, and afterwards
//     only read. Any number of threads may call these functions at once.
//
// The output can also go out in pieces as it is made (renderTo), and a large
// document may be converted on several threads (Options::threads).
//
// Link with the CMake package (find_package(mdsafe 0.1) gives mdsafe::mdsafe)
// or with pkg-config (pkg-config --cflags --libs mdsafe). The C interface is
// in mdsafe/mdsafe_c.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "mdsafe/version.h"

namespace mdsafe {

// The constructs of the GitHub-style profile, one bit each. The empty set
// is the exact default dialect; with any bit on, the output is sanitized
// under the profile's policy: the user-content policy plus
// class="language-..." on <code> and disabled checkboxes for task lists.
using Extensions = std::uint32_t;
inline constexpr Extensions kNoExtensions = 0;
inline constexpr Extensions kFencedCode = 1U << 0;     // ``` and ~~~ code blocks
inline constexpr Extensions kTables = 1U << 1;         // pipe tables
inline constexpr Extensions kStrikethrough = 1U << 2;  // ~text~ and ~~text~~
inline constexpr Extensions kAutolinks = 1U << 3;      // bare www., http(s):// and e-mail links
inline constexpr Extensions kTaskLists = 1U << 4;      // [ ] and [x] list items
inline constexpr Extensions kFootnotes = 1U << 5;      // [^label] references and definitions
// The whole GitHub-style profile.
inline constexpr Extensions kGitHub =
    kFencedCode | kTables | kStrikethrough | kAutolinks | kTaskLists | kFootnotes;

// The extension set that a comma-separated list of names gives:
// "fenced-code", "tables", "strikethrough", "autolinks", "task-lists",
// "footnotes", and "gfm" for all of them. False, *out untouched, when a
// name is unknown; the empty list is the empty set.
MDSAFE_EXPORT bool parseExtensions(std::string_view names, Extensions* out);

// Conversion options. A default-constructed Options gives exactly the bytes
// of the `handler` program, on the calling thread alone.
//
// Text from web forms: browsers send CR LF line ends, some editors put a
// byte-order mark first, and a form may carry any bytes; turn on
// normalizeNewlines, stripBOM and validUTF8 for such text. The three are
// applied in that order before the conversion, and are off so that the
// default output is the handler's.
struct Options {
  // Turn CR LF and lone CR into LF before converting. The engine takes a
  // carriage return for an ordinary byte, so text posted by a web form with
  // CR LF line ends converts differently from the same text with LF: a line
  // holding only "\r" is not blank, so "a\r\n\r\n    code\r\n" is one
  // paragraph, not a paragraph and a code block, "a\r\n===\r\n" is no
  // heading, and two spaces before "\r\n" make no line break.
  bool normalizeNewlines = false;
  // Drop a UTF-8 byte-order mark (EF BB BF) at the start: otherwise it is
  // text, and "\xEF\xBB\xBF# x" is a paragraph, not a heading.
  bool stripBOM = false;
  // Replace each byte sequence that is not valid UTF-8 (one U+FFFD per
  // maximal invalid subpart), and each NUL byte, with U+FFFD, so that the
  // output is valid UTF-8 too.
  bool validUTF8 = false;
  // The GitHub-style constructs to recognise; see Extensions.
  Extensions extensions = kNoExtensions;
  // With kFootnotes: put this before every footnote id ("fn-1" and
  // "fnref-1" become "c7-fn-1" and "c7-fnref-1" for "c7-"), so that several
  // documents on one page keep their ids apart. Only letters, digits and
  // ":-_." are kept of it (the ids the policy lets through).
  std::string footnotePrefix;
  // The most threads one conversion may use: 1, the default, converts on
  // the calling thread alone; kAllCPUs lets a large document (1 MiB and
  // more) be shared out among as many threads as the CPUs that the process
  // may run on (its affinity mask and cgroup CPU quota), at most 8. The
  // output is the same bytes either way.
  static constexpr unsigned kAllCPUs = 0;
  unsigned threads = 1;
};

// Where renderTo puts the output: called with consecutive pieces, which
// joined are render()'s result. A piece is valid only during the call.
using Write = std::function<void(std::string_view piece)>;

// The whole filter: `markdown` converted and then sanitized under the
// user-content policy. With default options these are exactly the bytes that
// the `handler` program writes before its final "\n".
MDSAFE_EXPORT std::string render(std::string_view markdown, const Options& options = {});

// render() with its output handed to `write` in pieces as it is made, never
// held whole: the handler's own route.
MDSAFE_EXPORT void renderTo(std::string_view markdown, const Write& write,
                            const Options& options = {});
// The same, taking the document over: its memory goes back to the heap as
// soon as the conversion no longer needs it.
MDSAFE_EXPORT void renderTo(std::string&& markdown, const Write& write,
                            const Options& options = {});
inline void renderTo(const char* markdown, const Write& write, const Options& options = {}) {
  renderTo(std::string_view(markdown), write, options);
}

// The Markdown engine alone: its HTML, NOT safe to embed (raw HTML and every
// link scheme pass through). Useful to inspect a conversion or to run another
// sanitizer over it; render() is sanitizeHTML(markdownToHTML(markdown)).
MDSAFE_EXPORT std::string markdownToHTML(std::string_view markdown, const Options& options = {});

// The sanitizer alone: `html` reduced to what the user-content policy
// allows (the profile's policy when `extensions` is not empty), in
// canonical form, nothing added. Input that is empty or only white space
// comes back unchanged.
MDSAFE_EXPORT std::string sanitizeHTML(std::string_view html);
MDSAFE_EXPORT std::string sanitizeHTML(std::string_view html, Extensions extensions);

// The library's version, MDSAFE_VERSION_STRING of the build that made it
// ("0.1.0"); compare with the macro to detect a header/library mismatch.
MDSAFE_EXPORT const char* version() noexcept;

}  // namespace mdsafe
