// SPDX-License-Identifier: MIT
// HTML cut into parts, each read on its own by a new pass and then taken in
// order by Policy::Parts: the output is that of the pass over the whole, or
// a prefix of it together with the byte to start over from. Random HTML is
// cut at every offset, and the readings made ahead are used or not.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sanitizer/policies.h"
#include "sanitizer/policy.h"
#include "sanitizer/readings.h"

namespace sanitizer {
namespace {

struct Outcome {
  std::string out;
  bool whole = false;  // the parts gave all of the output
  size_t written = 0;  // else: the bytes written before starting over
};

Policy::PartPlace placeOf(std::string_view html, bool last) {
  Policy::PartPlace at;
  at.last = last;
  at.opens = !html.empty() && (html.front() == '<' || html.front() == '\n');
  at.closes = !html.empty() && html.back() == '\n';
  return at;
}

// `html` cut before each offset of `cuts` (ascending, inside it); with
// `ahead`, every part is read by SanitizePart before it is taken.
Outcome inParts(const Policy& p, std::string_view html, const std::vector<size_t>& cuts,
                bool ahead) {
  Outcome r;
  const Policy::Write write = [&r](std::string_view s) { r.out += s; };
  Policy::Parts parts(p, write);
  size_t from = 0;
  for (size_t k = 0; k <= cuts.size(); ++k) {
    const size_t to = k < cuts.size() ? cuts[k] : html.size();
    const std::string_view part = html.substr(from, to - from);
    const Policy::PartPlace at = placeOf(part, k == cuts.size());
    Policy::Part own;
    if (ahead) own = p.SanitizePart(part, at);
    if (!parts.take(ahead ? &own : nullptr, part, at)) {
      r.written = parts.written();
      return r;
    }
    from = to;
  }
  parts.finish();
  r.whole = true;
  return r;
}

void expectOutcome(const Outcome& got, const std::string& want, std::string_view html,
                   const std::vector<size_t>& cuts) {
  std::string where;
  for (size_t c : cuts) where += " " + std::to_string(c);
  if (got.whole) {
    EXPECT_EQ(got.out, want) << html << "\ncut at" << where;
  } else {
    EXPECT_EQ(got.out.size(), got.written) << html << "\ncut at" << where;
    EXPECT_EQ(got.out, want.substr(0, got.written)) << html << "\ncut at" << where;
  }
}

TEST(Parts, WholeBlocksStandOnTheirOwn) {
  const Policy p = UGCPolicy();
  const std::string html = "<p>a <b>b</b></p>\n<ul>\n<li>c</li>\n</ul>\n<p>d &amp; e</p>\n";
  const std::string want = p.SanitizeBytes(html);
  for (size_t cut = html.find('\n'); cut != std::string::npos; cut = html.find('\n', cut + 1)) {
    if (cut + 1 >= html.size()) break;
    const Outcome got = inParts(p, html, {cut + 1}, true);
    EXPECT_TRUE(got.whole) << "cut at " << cut + 1;
    EXPECT_EQ(got.out, want) << "cut at " << cut + 1;
  }
}

// Random HTML of the fragments that leave the pass in each of its states at
// a cut: open, skipped and raw-text elements, their end tags, comments,
// attributes, text and line breaks.
TEST(Parts, RandomHtmlCutAtEveryOffset) {
  const std::string_view kPieces[] = {
      "<p>",      "</p>",          "<b>",      "</b>",       "<a href=\"/x\">",
      "</a>",     "<a>",           "<ul>",     "<li>",       "</ul>",
      "<object>", "</object>",     "<script>", "</script>",  "<style>",
      "</style>", "<title>",       "</title>", "<textarea>", "<!--",
      "-->",      "<div title=\"", "\"",       "text",       "&amp;",
      "\n",       "\n\n",          "<iframe>", "</iframe>",  "<br>",
  };
  const Policy p = UGCPolicy();
  std::mt19937 rng(19);
  size_t whole = 0, cases = 0;
  for (int round = 0; round < 300; ++round) {
    std::string html;
    const int n = 2 + static_cast<int>(rng() % 14);
    for (int i = 0; i < n; ++i) html += kPieces[rng() % std::size(kPieces)];
    if (html.find_first_not_of(" \t\n") == std::string::npos) continue;
    const std::string want = p.SanitizeBytes(html);
    for (size_t cut = 1; cut < html.size(); ++cut) {
      const std::vector<size_t> cuts = {cut};
      const Outcome got = inParts(p, html, cuts, cut % 2 == 0);
      expectOutcome(got, want, html, cuts);
      whole += got.whole;
      ++cases;
    }
    // Three parts, the second cut anywhere after the first.
    const size_t a = 1 + rng() % (html.size() - 1);
    if (a + 1 < html.size()) {
      const std::vector<size_t> cuts = {a, a + 1 + rng() % (html.size() - a - 1)};
      expectOutcome(inParts(p, html, cuts, round % 2 == 0), want, html, cuts);
    }
  }
  // Most cuts of such HTML are read by the parts alone.
  EXPECT_GT(whole, cases / 2);
}

}  // namespace
}  // namespace sanitizer
