// SPDX-License-Identifier: MIT
// The public C++ interface: the same bytes as the handler, in one piece or
// streamed, on one thread or several; the input options, the extension
// names, the two halves, and the version.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "mdsafe/mdsafe.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string handlerOutput(const std::string& path) {
  std::string cmd = std::string(MDSAFE_HANDLER) + " < " + path;
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (p != nullptr && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p != nullptr) pclose(p);
  return out;
}

TEST(Api, RenderIsTheHandlerWithoutItsFinalNewline) {
  std::string path = std::string(MDSAFE_TEST_DATA) + "/sample.md";
  std::string out = handlerOutput(path);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(mdsafe::render(readFile(path)) + "\n", out);
}

std::string renderedTo(std::string_view markdown, const mdsafe::Options& options = {}) {
  std::string out;
  mdsafe::renderTo(
      markdown, [&out](std::string_view piece) { out += piece; }, options);
  return out;
}

// A document of 1 MiB and more takes the route on several threads when it
// may; every route gives the handler's bytes.
TEST(Api, RenderToGivesTheHandlerBytesOnEveryRoute) {
  const std::string path = std::string(MDSAFE_TEST_DATA) + "/sample.md";
  const std::string sample = readFile(path);
  std::string large;
  while (large.size() < (size_t{3} << 20)) large += sample + "\n\n";
  const std::string largePath = testing::TempDir() + "/api-large.md";
  std::ofstream(largePath, std::ios::binary) << large;
  for (const std::string* doc : {&sample, static_cast<const std::string*>(&large)}) {
    const std::string want = handlerOutput(doc == &sample ? path : largePath);
    ASSERT_GT(want.size(), 1U);
    for (unsigned threads : {1U, 3U, mdsafe::Options::kAllCPUs}) {
      mdsafe::Options o;
      o.threads = threads;
      EXPECT_EQ(renderedTo(*doc, o) + "\n", want) << threads;
      EXPECT_EQ(mdsafe::render(*doc, o) + "\n", want) << threads;
      std::string owned = *doc;
      std::string out;
      mdsafe::renderTo(
          std::move(owned), [&out](std::string_view p) { out += p; }, o);
      EXPECT_EQ(out + "\n", want) << threads;
    }
  }
  std::remove(largePath.c_str());
}

// With the GitHub-style profile too, every route gives the bytes of the
// one-thread route, and render is the sanitizer under the profile's policy
// over the engine.
TEST(Api, ProfileGivesTheSameBytesOnEveryRoute) {
  const std::string sample = readFile(std::string(MDSAFE_TEST_DATA) + "/sample.md") +
                             "\n\n```c\nx < y\n```\n\n| a | b |\n|---|:-:|\n| ~c~ | www.d.org |\n\n"
                             "- [x] done[^n]\n\n[^n]: note <script>x</script>\n";
  std::string large;
  while (large.size() < (size_t{3} << 20)) large += sample + "\n\n";
  for (const std::string* doc : {&sample, static_cast<const std::string*>(&large)}) {
    mdsafe::Options gfm;
    gfm.extensions = mdsafe::kGitHub;
    const std::string want = mdsafe::render(*doc, gfm);
    EXPECT_EQ(want, mdsafe::sanitizeHTML(mdsafe::markdownToHTML(*doc, gfm), mdsafe::kGitHub));
    for (unsigned threads : {3U, mdsafe::Options::kAllCPUs}) {
      gfm.threads = threads;
      EXPECT_EQ(renderedTo(*doc, gfm), want) << threads;
    }
  }
}

// The footnote id prefix reaches every id and every link to one, on every
// route, and keeps only the bytes the policy lets through in an id.
TEST(Api, FootnotePrefixGoesBeforeEveryFootnoteId) {
  const std::string note = "a[^n] b[^n]\n\n[^n]: note\n\n";
  std::string large;
  while (large.size() < (size_t{3} << 20)) large += "text\n\n";
  large += note;
  for (const std::string* doc : {&note, static_cast<const std::string*>(&large)}) {
    mdsafe::Options o;
    o.extensions = mdsafe::kGitHub;
    const std::string plain = mdsafe::render(*doc, o);
    o.footnotePrefix = "c7-<x>";
    for (unsigned threads : {1U, 3U}) {
      o.threads = threads;
      const std::string out = renderedTo(*doc, o);
      std::string want = plain;
      for (size_t at = 0; (at = want.find("fn", at)) != std::string::npos; at += 6) {
        want.insert(at, "c7-x");
      }
      EXPECT_EQ(out, want) << threads;
      EXPECT_NE(out.find("id=\"c7-xfnref-1-2\""), std::string::npos) << threads;
    }
  }
  mdsafe::Options none;
  none.footnotePrefix = "p-";
  EXPECT_EQ(mdsafe::render(note, none), mdsafe::render(note));
}

TEST(Api, StripBOMDropsOneLeadingMarkOnly) {
  mdsafe::Options strip;
  strip.stripBOM = true;
  EXPECT_EQ(mdsafe::render("\xEF\xBB\xBF"
                           "# x",
                           strip),
            "<h1>x</h1>\n");
  EXPECT_EQ(mdsafe::render("\xEF\xBB\xBF"
                           "# x"),
            "<p>\xEF\xBB\xBF"
            "# x</p>\n");
  EXPECT_EQ(mdsafe::render("a\xEF\xBB\xBF", strip), "<p>a\xEF\xBB\xBF</p>\n");
  EXPECT_EQ(mdsafe::render("\xEF\xBB\xBF\xEF\xBB\xBF"
                           "b",
                           strip),
            "<p>\xEF\xBB\xBF"
            "b</p>\n");
  // Taking the document over, the view past the mark is what converts.
  std::string out;
  mdsafe::renderTo(
      std::string("\xEF\xBB\xBF"
                  "# x"),
      [&out](std::string_view p) { out += p; }, strip);
  EXPECT_EQ(out, "<h1>x</h1>\n");
}

// One U+FFFD for each maximal part of a sequence that cannot be completed,
// and for each NUL; well-formed text is left alone.
TEST(Api, ValidUTF8ReplacesIllFormedSequencesAndNUL) {
  const std::string_view r = "\xEF\xBF\xBD";
  const struct {
    std::string_view in;
    std::string want;
  } kCases[] = {
      {"plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {std::string_view("a\0b", 3), "a" + std::string(r) + "b"},
      {"a\xFF"
       "b",
       "a" + std::string(r) + "b"},
      {"\x80\xBF", std::string(r) + std::string(r)},                       // stray continuations
      {"\xC0\xAF", std::string(r) + std::string(r)},                       // overlong lead
      {"\xE0\x80\x80", std::string(r) + std::string(r) + std::string(r)},  // overlong
      {"\xED\xA0\x80", std::string(r) + std::string(r) + std::string(r)},  // surrogate
      {"\xF4\x90\x80\x80", std::string(r) + std::string(r) + std::string(r) + std::string(r)},
      {"\xE2\x82x", std::string(r) + "x"},      // truncated, then ASCII
      {"x\xF0\x9F\x98", "x" + std::string(r)},  // truncated at the end
  };
  mdsafe::Options valid;
  valid.validUTF8 = true;
  for (const auto& c : kCases) {
    EXPECT_EQ(mdsafe::markdownToHTML(c.in, valid), "<p>" + c.want + "</p>\n") << c.in;
    EXPECT_EQ(mdsafe::render(c.in, valid), "<p>" + c.want + "</p>\n") << c.in;
  }
  EXPECT_EQ(mdsafe::render("a\xFF"
                           "b"),
            "<p>a\xFF"
            "b</p>\n");  // off by default
}

TEST(Api, InputOptionsTogetherPrepareWebFormText) {
  mdsafe::Options form;
  form.normalizeNewlines = form.stripBOM = form.validUTF8 = true;
  EXPECT_EQ(mdsafe::render("\xEF\xBB\xBF"
                           "a\xFF\r\n===\r\n",
                           form),
            "<h1>a\xEF\xBF\xBD"
            "</h1>\n");
  EXPECT_EQ(renderedTo("\xEF\xBB\xBF"
                       "a\xFF\r\n===\r\n",
                       form),
            "<h1>a\xEF\xBF\xBD"
            "</h1>\n");
}

TEST(Api, ParseExtensionsReadsTheConstructNames) {
  const struct {
    std::string_view names;
    bool ok;
    mdsafe::Extensions want;
  } kCases[] = {
      {"", true, mdsafe::kNoExtensions},
      {"tables", true, mdsafe::kTables},
      {"fenced-code,task-lists,footnotes", true,
       mdsafe::kFencedCode | mdsafe::kTaskLists | mdsafe::kFootnotes},
      {"strikethrough,autolinks,strikethrough", true, mdsafe::kStrikethrough | mdsafe::kAutolinks},
      {"gfm", true, mdsafe::kGitHub},
      {"tables,", false, 0},
      {",tables", false, 0},
      {"tables,,footnotes", false, 0},
      {"table", false, 0},
      {"Tables", false, 0},
  };
  for (const auto& c : kCases) {
    mdsafe::Extensions got = 0xFFFF;
    EXPECT_EQ(mdsafe::parseExtensions(c.names, &got), c.ok) << c.names;
    EXPECT_EQ(got, c.ok ? c.want : 0xFFFF) << c.names;
  }
}

TEST(Api, RenderIsSanitizeOverTheEngine) {
  const char* kCases[] = {
      "Hello *world*",
      "<script>alert(1)</script><b onclick=x>b</b>",
      "[a](javascript:alert(1)) <a href=\"http://x\">y</a>",
  };
  for (std::string_view in : kCases) {
    EXPECT_EQ(mdsafe::render(in), mdsafe::sanitizeHTML(mdsafe::markdownToHTML(in))) << in;
  }
  EXPECT_EQ(mdsafe::markdownToHTML("<script>x</script>"), "<p><script>x</script></p>\n");
  EXPECT_EQ(mdsafe::sanitizeHTML("<script>x</script><b onclick=y>z</b>"), "<b>z</b>");
  EXPECT_EQ(mdsafe::render(std::string("a\0b", 3)), std::string("<p>a\0b</p>\n", 11));
}

// Each text with CR LF or lone CR line ends converts, with the option, as
// its LF form does; without the option at least these come out differently.
TEST(Api, NormalizeNewlinesConvertsCarriageReturnTextAsLineFeedText) {
  const struct {
    std::string_view cr, lf;
  } kCases[] = {
      {"a\r\n===\r\n", "a\n===\n"},                  // setext heading
      {"x\r\n\r\n    code\r\n", "x\n\n    code\n"},  // blank line, code block
      {"a  \r\nb", "a  \nb"},                        // hard line break
      {"a\r\rb", "a\n\nb"},                          // lone CRs
      {"- a\r\n\r\n\r\n- b\r", "- a\n\n\n- b\n"},    // mixed, CR at the end
      {"> q\r\n\r\n> r\r\n", "> q\n\n> r\n"},        // two quotes
  };
  mdsafe::Options normalize;
  normalize.normalizeNewlines = true;
  for (auto [cr, lf] : kCases) {
    EXPECT_EQ(mdsafe::render(cr, normalize), mdsafe::render(lf)) << cr;
    EXPECT_EQ(mdsafe::markdownToHTML(cr, normalize), mdsafe::markdownToHTML(lf)) << cr;
    EXPECT_NE(mdsafe::render(cr), mdsafe::render(lf)) << cr;
  }
  // A CR inside a line is a line end too; "\r\r\n" is two of them.
  EXPECT_EQ(mdsafe::render("a\r\r\nb", normalize), mdsafe::render("a\n\nb"));
}

TEST(Api, VersionMatchesTheMacros) {
  EXPECT_STREQ(mdsafe::version(), MDSAFE_VERSION_STRING);
  EXPECT_EQ(std::to_string(MDSAFE_VERSION_MAJOR) + "." + std::to_string(MDSAFE_VERSION_MINOR) +
                "." + std::to_string(MDSAFE_VERSION_PATCH),
            MDSAFE_VERSION_STRING);
}

}  // namespace
