// SPDX-License-Identifier: MIT
// The whole filter as the handler runs it: Markdown in, the sanitized HTML
// fragment out (without the handler's final newline). The one place where
// the Markdown engine and the sanitizer meet.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace driver {

std::string filter(std::string_view markdown);
// The same output handed to `write` in pieces as the sanitizer makes it.
// Large documents are cut into parts that several threads render and
// sanitize at once (or, as one part, rendered on a second thread while the
// first sanitizes what is ready).
void filterTo(std::string_view markdown, const std::function<void(std::string_view)>& write);
// The same, taking the Markdown over: its memory goes back to the heap once
// nothing needs it, for the sanitizer's buffers to use.
void filterTo(std::string&& markdown, const std::function<void(std::string_view)>& write);
// filterTo on two threads whatever the size, the HTML passed between them
// in pieces of about `pieceSize` bytes: for checks.
void filterPipedTo(std::string_view markdown, size_t pieceSize,
                   const std::function<void(std::string_view)>& write);
// filterTo's one-thread route whatever the size: the renderer's own tags
// and text handed straight to the sanitizer (`direct`), or its HTML read
// back a few blocks at a time; for checks.
void filterSerialTo(std::string_view markdown, bool direct,
                    const std::function<void(std::string_view)>& write);
// filterTo's route for large documents whatever the size: parts of about
// `partWeight` bytes of Markdown shared out among up to `threads` threads
// (one part, or one thread: the pipe), for checks.
void filterPartsTo(std::string_view markdown, size_t threads, size_t partWeight,
                   const std::function<void(std::string_view)>& write);

}  // namespace driver
