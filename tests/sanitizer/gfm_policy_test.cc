// SPDX-License-Identifier: MIT
// The GitHub-style profile's policy: the user-content policy plus a
// language class on code and disabled checkboxes, and nothing more.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sanitizer/policies.h"
#include "sanitizer/policy.h"

namespace sanitizer {
namespace {

struct Case {
  std::string_view in, want;
};

TEST(GFMPolicy, LanguageClassOnCodeOnly) {
  const Policy p = GFMPolicy();
  const std::string forty(40, 'x');
  const std::string keep = R"(<code class="language-)" + forty + R"(">x</code>)";
  const std::string tooLong = R"(<code class="language-)" + forty + R"(y">x</code>)";
  EXPECT_EQ(p.SanitizeBytes(keep), keep);
  EXPECT_EQ(p.SanitizeBytes(tooLong), "<code>x</code>");
  const Case kCases[] = {
      {R"(<code class="language-c++">x</code>)", R"(<code class="language-c++">x</code>)"},
      {R"(<code class="language-C#_1.0-b">x</code>)",
       R"(<code class="language-C#_1.0-b">x</code>)"},
      {R"(<code class="language-">x</code>)", "<code>x</code>"},
      {R"(<code class="Language-js">x</code>)", "<code>x</code>"},
      {R"(<code class="language-js x">x</code>)", "<code>x</code>"},
      {R"(<code class="x language-js">x</code>)", "<code>x</code>"},
      {R"(<code class="language-&quot;onmouseover=x">x</code>)", "<code>x</code>"},
      {"<code class=\"language-js\n\">x</code>", "<code>x</code>"},
      {"<code class=\"language-\xC3\xA9\">x</code>", "<code>x</code>"},
      // Nowhere but on code.
      {R"(<pre class="language-js">x</pre>)", "<pre>x</pre>"},
      {R"(<span class="language-js">x</span>)", "<span>x</span>"},
      {R"(<p class="language-js" id="a">x</p>)", R"(<p id="a">x</p>)"},
  };
  for (const Case& c : kCases) EXPECT_EQ(p.SanitizeBytes(c.in), c.want) << c.in;
}

TEST(GFMPolicy, InputOnlyAsDisabledCheckbox) {
  const Policy p = GFMPolicy();
  const Case kCases[] = {
      {R"(<input type="checkbox" disabled="" /> a)", R"(<input type="checkbox" disabled=""/> a)"},
      {R"(<input checked="" disabled="" type="checkbox" /> a)",
       R"(<input type="checkbox" disabled="" checked=""/> a)"},
      // Not disabled in the input: it is made so, and everything else goes.
      {R"~(<input type=CheckBox checked=no onclick="alert(1)" name=n value=v form=f id=i )~"
       R"(title=t style="x" autofocus onfocus=alert(1)>a)",
       R"(<input type="checkbox" disabled="" checked="">a)"},
      // The first type counts, as in a browser.
      {"<input type=checkbox type=text>a", R"(<input type="checkbox" disabled="">a)"},
      {"<input type=text type=checkbox>a", "a"},
      // Anything that is not a checkbox would be a live control: dropped.
      {"<input>a", "a"},
      {"<input checked disabled>a", "a"},
      {"<input type=text value=x>a", "a"},
      {"<input type=\" checkbox\">a", "a"},
      {"<input type=checkbox\xC2\xA0>a", "a"},
      {R"~(<input type=image src="javascript:alert(1)">a)~", "a"},
      {R"~(<input type=submit formaction="javascript:alert(1)">a)~", "a"},
      {"<input type=hidden name=csrf value=x>a", "a"},
      // Void: no end tag is written, and a stray one goes.
      {"<p><input type=checkbox>a</input>b", R"(<p><input type="checkbox" disabled="">ab</p>)"},
  };
  for (const Case& c : kCases) EXPECT_EQ(p.SanitizeBytes(c.in), c.want) << c.in;
}

// The two additions are the profile's alone.
TEST(GFMPolicy, UserContentPolicyKeepsNeither) {
  const Policy p = UGCPolicy();
  EXPECT_EQ(p.SanitizeBytes(R"(<code class="language-js">x</code>)"), "<code>x</code>");
  EXPECT_EQ(p.SanitizeBytes(R"(<input type="checkbox" disabled="" checked="" />a)"), "a");
}

}  // namespace
}  // namespace sanitizer
