// SPDX-License-Identifier: MIT
// Hostile input for the GitHub-style profile, through the engine with the
// whole profile and the profile's policy: whatever the new constructs make
// of it, nothing live comes out. Each output is read tag by tag: no element
// that runs script or takes input, no event handler, no URL of another
// scheme, `class` only as a language on code, `input` only as a disabled
// checkbox.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>
#include <string_view>

#include "markdown/markdown.h"
#include "sanitizer/policies.h"

namespace {

std::string convert(std::string_view in) {
  static const sanitizer::Policy policy = sanitizer::GFMPolicy();
  return policy.SanitizeBytes(
      md::Run(in, {md::WithNoExtensions(), md::WithExtensions(md::kGitHub)}));
}

// The first fault found in the tags of `html`, or empty.
std::string fault(const std::string& html) {
  static const RE2 kTag(R"(<(/?)([a-zA-Z][a-zA-Z0-9]*)([^>]*)>)");
  static const RE2 kLive(
      R"((?i)^(script|style|iframe|frame|object|embed|svg|math|form|textarea|button|select|option|base|meta|link)$)");
  static const RE2 kHandler(R"((?i)\son[a-z]+\s*=)");
  static const RE2 kUrl(R"((?i)\s(href|src|cite)="([^"]*)\")");
  static const RE2 kSafeUrl(R"((?i)^(https?:|mailto:|#|/|[^:]*$))");
  static const RE2 kClass(R"(\sclass=)");
  static const RE2 kCodeClass(R"(^ class="language-[A-Za-z0-9_+#.-]{1,40}"$)");
  static const RE2 kCheckbox(R"(^ type="checkbox" disabled=""( checked="")?/?$)");
  re2::StringPiece rest(html);
  std::string slash, name, attrs;
  while (RE2::FindAndConsume(&rest, kTag, &slash, &name, &attrs)) {
    const std::string tag = "<" + slash + name + attrs + ">";
    if (RE2::FullMatch(name, kLive)) return "live element: " + tag;
    if (RE2::PartialMatch(attrs, kHandler)) return "event handler: " + tag;
    re2::StringPiece a(attrs);
    std::string key, url;
    while (RE2::FindAndConsume(&a, kUrl, &key, &url)) {
      if (!RE2::PartialMatch(url, kSafeUrl)) return "URL: " + tag;
    }
    if (name == "input" && !RE2::FullMatch(attrs, kCheckbox)) return "input: " + tag;
    if (RE2::PartialMatch(attrs, kClass) &&
        !(name == "code" && RE2::FullMatch(attrs, kCodeClass))) {
      return "class: " + tag;
    }
  }
  return {};
}

// The reading above finds each kind of fault it looks for.
TEST(GitHubSafety, FaultsAreFound) {
  const std::string kBad[] = {
      "<p><script>x</script></p>",      "<a href=\"javascript:x\">a</a>",
      "<img src=\"data:x\">",           "<b onclick=\"x\">a</b>",
      "<input type=\"text\">",          "<input type=\"checkbox\">",
      "<p class=\"language-js\">a</p>", "<code class=\"language-js x\">a</code>",
  };
  for (const std::string& b : kBad) EXPECT_NE(fault(b), "") << b;
  EXPECT_EQ(fault(R"(<code class="language-c++">a</code><input type="checkbox" disabled=""/>)"),
            "");
}

TEST(GitHubSafety, HostileInputStaysDead) {
  const std::string_view kVectors[] = {
      // Raw HTML in table cells, with cells, alignment and pipes around it.
      ("| a | b |\n|:-:|--:|\n| <script>alert(1)</script> | <img src=x onerror=alert(1)> |\n"
       "| <iframe src=javascript:alert(1)> | `<b onclick=x>` \\| <svg onload=alert(1)> |\n"),
      "| <style>*{x}</style> |\n|---|\n| <a href=\"javascript:alert(1)\">x</a> |\n",
      // Footnotes: scripts and links in definitions, hostile labels.
      "x[^1]\n\n[^1]: <script>alert(1)</script> [y](javascript:alert(1))\n\n    <iframe>\n",
      ("a[^\"><script>alert(1)</script>] b[^x\"onmouseover=alert(1)]\n\n"
       "[^\"><script>alert(1)</script>]: n\n[^x\"onmouseover=alert(1)]: m\n"),
      "[^a]: [x[^a]](javascript:alert(1)) [^a]\n\nt[^a]\n",
      // Bare links of other schemes, or with markup in or after them.
      "javascript:alert(1) www.javascript:alert(1) http://javascript:alert(1)\n",
      "www.x.com/javascript:alert(1) http://x.com\"onmouseover=alert(1) x@y.com\"onclick=a\n",
      "http://x.com/<script>alert(1)</script> www.x.com/'><img src=x onerror=alert(1)>\n",
      "<a href=\"www.x.com\">a</a> <img src=\"http://x.com/a@b.com\" onerror=alert(1)>\n",
      // Class injection through info strings.
      "```\"onmouseover=alert(1)\nx\n```\n",
      "```js\" onclick=\"alert(1)\nx\n```\n",
      "```javascript:alert(1)\nx\n```\n",
      "```c\"><script>alert(1)</script>\nx\n```\n",
      "~~~ x y\"z\nx\n~~~\n",
      "```aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\nx\n```\n",
      "<code class=\"x\">a</code> <pre class=\"language-js\">b</pre>\n",
      // Checkboxes: raw inputs, and attributes smuggled beside task markers.
      ("- [x] <input type=text onfocus=alert(1) autofocus>\n"
       "- [ ] a <input type=checkbox checked onclick=alert(1) name=n form=f>\n"),
      ("- [x] <input type=\"image\" src=\"javascript:alert(1)\">\n"
       "- [ ] <input type=submit formaction=javascript:alert(1)>\n"),
      "<input type=checkbox type=text> <input type=hidden name=csrf value=x> <input>\n",
      "- [x] <form action=javascript:alert(1)><button>go</button></form>\n",
      // Strikethrough around live things.
      "~~<script>alert(1)</script>~~ ~[a](javascript:alert(1))~ ~~<img src=x onerror=a>~~\n",
  };
  for (std::string_view v : kVectors) {
    const std::string out = convert(v);
    EXPECT_EQ(fault(out), "") << v << "\n=> " << out;
  }
}

// The additions, kept where they belong, with the rest of each tag gone.
TEST(GitHubSafety, AdditionsAsWritten) {
  EXPECT_EQ(convert("www.x.com/javascript:alert(1)"),
            "<p><a href=\"http://www.x.com/javascript:alert(1)\" rel=\"nofollow\">"
            "www.x.com/javascript:alert(1)</a></p>\n");
  EXPECT_EQ(convert("a <input type=checkbox checked onclick=alert(1) name=n> "
                    "<input type=text value=x> <input>"),
            "<p>a <input type=\"checkbox\" disabled=\"\" checked=\"\">  </p>\n");
  EXPECT_EQ(convert("~~<script>alert(1)</script>x~~"), "<p><del>x</del></p>\n");
}

}  // namespace
