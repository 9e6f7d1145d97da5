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
// Link with the CMake package (find_package(mdsafe 0.1) gives mdsafe::mdsafe)
// or with pkg-config (pkg-config --cflags --libs mdsafe). The C interface is
// in mdsafe/mdsafe_c.h.
#pragma once

#include <string>
#include <string_view>

#include "mdsafe/version.h"

namespace mdsafe {

// Conversion options. A default-constructed Options gives exactly the bytes
// of the `handler` program.
struct Options {
  // Turn CR LF and lone CR into LF before converting. The engine takes a
  // carriage return for an ordinary byte, so text posted by a web form with
  // CR LF line ends converts differently from the same text with LF: a line
  // holding only "\r" is not blank, so "a\r\n\r\n    code\r\n" is one
  // paragraph, not a paragraph and a code block, "a\r\n===\r\n" is no
  // heading, and two spaces before "\r\n" make no line break. Turn this on
  // for text from browsers; it is off so that the default output is the
  // handler's.
  bool normalizeNewlines = false;
};

// The whole filter: `markdown` converted and then sanitized under the
// user-content policy. With default options these are exactly the bytes that
// the `handler` program writes before its final "\n".
MDSAFE_EXPORT std::string render(std::string_view markdown, const Options& options = {});

// The Markdown engine alone: its HTML, NOT safe to embed (raw HTML and every
// link scheme pass through). Useful to inspect a conversion or to run another
// sanitizer over it; render() is sanitizeHTML(markdownToHTML(markdown)).
MDSAFE_EXPORT std::string markdownToHTML(std::string_view markdown, const Options& options = {});

// The sanitizer alone: `html` reduced to what the user-content policy
// allows, in canonical form, nothing added. Input that is empty or only
// white space comes back unchanged.
MDSAFE_EXPORT std::string sanitizeHTML(std::string_view html);

// The library's version, MDSAFE_VERSION_STRING of the build that made it
// ("0.1.0"); compare with the macro to detect a header/library mismatch.
MDSAFE_EXPORT const char* version() noexcept;

}  // namespace mdsafe
