// SPDX-License-Identifier: MIT
// Differential libFuzzer harness for the streaming paths. The engine writes
// each block's inline nodes as soon as they are parsed (md::Run), and the
// filter hands the result to the sanitizer (driver::filter) and may take the
// output in pieces (driver::filterTo), render and sanitize on one thread with
// the renderer's own tags and text handed over as they are
// (driver::filterSerialTo), the same with a guess over an unclosed
// content-skipping element checked ahead (driver::filterCheckedTo), or
// render on a second thread and hand
// the HTML over in pieces (driver::filterPipedTo), or render and sanitize
// parts of it on several threads (driver::filterPartsTo); all must give
// exactly the bytes of the plain route: the whole tree parsed first, then rendered by
// one walk, then sanitized in one piece. With the GitHub-style profile, the
// engine's block ranges must give the bytes of one run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "driver/filter.h"
#include "markdown/markdown.h"
#include "sanitizer/policies.h"

namespace {

std::string wholeTreeHTML(std::string_view input, md::Extensions extensions = 0) {
  auto p = md::New({md::WithNoExtensions(), md::WithExtensions(extensions)});
  md::Node* doc = p->Parse(input);
  std::string out;
  md::Renderer& r = *p->renderer;
  r.RenderHeader(out, doc);
  md::Walk(doc, [&](md::Node* n, bool entering) { return r.RenderNode(out, n, entering); });
  r.RenderFooter(out, doc);
  return out;
}

void expectSame(const char* what, const std::string& got, const std::string& want) {
  if (got == want) return;
  std::fprintf(stderr, "%s differs from the whole-tree route:\n--- got\n%s\n--- want\n%s\n", what,
               got.c_str(), want.c_str());
  std::abort();
}

// With the GitHub-style profile on: the engine's HTML in block ranges of a
// few bytes each, rendered in pieces and joined, against one run; and one
// run, which streams each block's inline nodes, against the whole tree
// (without footnotes, whose section only a run writes).
void expectProfileRanges(std::string_view input, size_t partWeight, size_t pieceSize) {
  constexpr md::Extensions kNoNotes = md::kGitHub & ~md::kFootnotes;
  expectSame("md::Run with the profile less footnotes",
             md::Run(input, {md::WithNoExtensions(), md::WithExtensions(kNoNotes)}),
             wholeTreeHTML(input, kNoNotes));
  const std::string want =
      md::Run(input, {md::WithNoExtensions(), md::WithExtensions(md::kGitHub)});
  const md::BlockRanges blocks(input, nullptr, md::kGitHub);
  std::string joined;
  std::string out;
  const std::function<void(std::string&)> take = [&joined](std::string& piece) {
    joined += piece;
    piece.clear();
  };
  for (const md::BlockRanges::Range& r : blocks.cut(partWeight)) {
    blocks.render(r, out, &take, pieceSize);
    joined += out;
    out.clear();
  }
  expectSame("md::BlockRanges with the profile", joined, want);
}

// Every route of the filter against driver::filter, under `extensions`.
void expectRoutes(std::string_view input, const std::string& filtered, md::Extensions extensions,
                  size_t pieceSize, size_t partWeight, size_t threads) {
  std::string joined;
  driver::Settings settings;
  settings.extensions = extensions;
  driver::filterTo(
      input, [&joined](std::string_view piece) { joined += piece; }, settings);
  expectSame("driver::filterTo", joined, filtered);
  // On one thread, the renderer's own tags and text handed to the
  // sanitizer, or its HTML read back a few blocks at a time.
  for (const bool direct : {true, false}) {
    std::string serial;
    driver::filterSerialTo(
        input, direct, [&serial](std::string_view piece) { serial += piece; }, extensions);
    expectSame(direct ? "driver::filterSerialTo direct" : "driver::filterSerialTo", serial,
               filtered);
  }
  // On one thread, a guess over a content-skipping element checked ahead
  // against the blocks to come, which must never let the output go out
  // early where the guess then fails.
  std::string ahead;
  const driver::Checked c = driver::filterCheckedTo(
      input, partWeight, [&ahead](std::string_view piece) { ahead += piece; }, extensions);
  expectSame("driver::filterCheckedTo", ahead, filtered);
  if (c.held && c.fellBack) {
    std::fprintf(stderr, "a guess checked to hold failed\n");
    std::abort();
  }
  // On two threads, the HTML in pieces of a size the input chooses.
  std::string piped;
  driver::filterPipedTo(
      input, pieceSize, [&piped](std::string_view piece) { piped += piece; }, extensions);
  expectSame("driver::filterPipedTo", piped, filtered);
  // Parts of a few bytes each on up to four threads.
  std::string parts;
  driver::filterPartsTo(
      input, threads, partWeight, [&parts](std::string_view piece) { parts += piece; }, extensions);
  expectSame("driver::filterPartsTo", parts, filtered);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string html = wholeTreeHTML(input);
  expectSame("md::Run", md::Run(input, {md::WithNoExtensions()}), html);
  const std::string filtered = driver::filter(input);
  expectSame("driver::filter", filtered, sanitizer::UGCPolicy().SanitizeBytes(html));
  const size_t pieceSize = size == 0 ? 1 : 1 + data[0] % 97;
  const size_t partWeight = size < 2 ? 1 : 1 + data[1] % 61;
  const size_t threads = 2 + (size < 3 ? 0 : data[2] % 3);
  expectRoutes(input, filtered, 0, pieceSize, partWeight, threads);
  // The same routes with the GitHub-style profile on, against its own
  // whole-document run.
  expectRoutes(input, driver::filter(input, md::kGitHub), md::kGitHub, pieceSize, partWeight,
               threads);
  expectProfileRanges(input, partWeight, pieceSize);
  return 0;
}
