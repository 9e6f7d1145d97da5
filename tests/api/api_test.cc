// SPDX-License-Identifier: MIT
// The public C++ interface: the same bytes as the handler, the newline
// option, the two halves, and the version.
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
