// SPDX-License-Identifier: MIT
// The whole filter as the handler runs it: Markdown in, the sanitized HTML
// fragment out (without the handler's final newline). The one place where
// the Markdown engine and the sanitizer meet. `extensions` is an engine
// extension set (md::Extensions): 0 is the exact dialect under the
// user-content policy, anything else the GitHub-style profile's constructs
// under the profile's policy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace driver {

// How one conversion runs.
struct Settings {
  // The most threads it may use; 0: as many as the process may run on
  // (usableCPUs). With 1, or on one CPU, or for a small document, it runs
  // on the calling thread alone.
  size_t threads = 0;
  uint32_t extensions = 0;
  // The prefix of the footnote ids, with the footnotes extension; empty:
  // none.
  std::string_view footnotePrefix;
};

std::string filter(std::string_view markdown, uint32_t extensions = 0,
                   std::string_view footnotePrefix = {});
// The engine's HTML alone, and the sanitizer alone under the policy that
// goes with `extensions`.
std::string engine(std::string_view markdown, uint32_t extensions = 0,
                   std::string_view footnotePrefix = {});
std::string sanitize(std::string_view html, uint32_t extensions = 0);
// The same output as filter() handed to `write` in pieces as the sanitizer
// makes it. Large documents are cut into parts that several threads render
// and sanitize at once (or, as one part, rendered on a second thread while
// the first sanitizes what is ready).
void filterTo(std::string_view markdown, const std::function<void(std::string_view)>& write,
              const Settings& settings = {});
// The same, taking the Markdown over: its memory goes back to the heap once
// nothing needs it, for the sanitizer's buffers to use.
void filterTo(std::string&& markdown, const std::function<void(std::string_view)>& write,
              const Settings& settings = {});
// filterTo on two threads whatever the size, the HTML passed between them
// in pieces of about `pieceSize` bytes: for checks.
void filterPipedTo(std::string_view markdown, size_t pieceSize,
                   const std::function<void(std::string_view)>& write, uint32_t extensions = 0);
// filterTo's one-thread route whatever the size: the renderer's own tags
// and text handed straight to the sanitizer (`direct`), or its HTML read
// back a few blocks at a time; for checks.
void filterSerialTo(std::string_view markdown, bool direct,
                    const std::function<void(std::string_view)>& write, uint32_t extensions = 0);
// filterSerialTo's direct route, but where the output waits for the end
// behind a guess, checked ahead whether the guess can fail whatever the
// size, the blocks rendered about `rangeWeight` bytes of Markdown at a
// time: for checks. `held`: a check showed that the guess cannot fail;
// `fellBack`: the reading could not follow, and the whole route gave the
// rest of the output.
struct Checked {
  bool held = false;
  bool fellBack = false;
};
Checked filterCheckedTo(std::string_view markdown, size_t rangeWeight,
                        const std::function<void(std::string_view)>& write,
                        uint32_t extensions = 0);
// filterTo's route for large documents whatever the size: parts of about
// `partWeight` bytes of Markdown shared out among up to `threads` threads
// (one part, or one thread: the pipe), for checks.
void filterPartsTo(std::string_view markdown, size_t threads, size_t partWeight,
                   const std::function<void(std::string_view)>& write, uint32_t extensions = 0);

// The CPUs this process may run on: its affinity mask, less when its
// cgroup's CPU quota allows less. At least 1.
size_t usableCPUs();

}  // namespace driver
