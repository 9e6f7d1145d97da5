// SPDX-License-Identifier: MIT
// The HTML tokenizer on its own: token kinds and extents, names and
// attributes, character references and line endings, raw text, comments,
// cut-off markup, hostile input, and the canonical re-serialisation.
#include "platform/html_tokenizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "platform/html_canonical.h"
#include "test_text.h"

namespace platform {
namespace {

using namespace std::string_literals;

using testtext::ExactCopy;

// One line per token: "S:" start, "SC:" self-closing, "E:" end tag, "T:"
// text, "C:" comment, "D:" doctype; attributes as ` key="value"`, tokens
// joined by "|".
void describe(const Token& t, std::string& out) {
  if (!out.empty()) out += '|';
  switch (t.Type) {
    case TokenType::Text:
      out += "T:";
      break;
    case TokenType::StartTag:
      out += "S:";
      break;
    case TokenType::SelfClosingTag:
      out += "SC:";
      break;
    case TokenType::EndTag:
      out += "E:";
      break;
    case TokenType::Comment:
      out += "C:";
      break;
    case TokenType::Doctype:
      out += "D:";
      break;
    case TokenType::End:
      break;
  }
  out += t.Data;
  for (const Attribute& a : t.Attr) {
    out += ' ';
    out += a.Key;
    out += "=\"";
    out += a.Val;
    out += '"';
  }
}

// The tokens described; the stream must end with End(Eof).
std::string tokensOf(std::string_view input, bool shortcuts) {
  ExactCopy copy(input);
  HtmlTokenizer z(copy.view());
  z.UseShortcuts(shortcuts);
  std::string out;
  for (;;) {
    const Token& t = z.Next();
    if (t.Type == TokenType::End) {
      EXPECT_EQ(t.Reason, EndReason::Eof);
      EXPECT_EQ(z.Next().Type, TokenType::End) << "End repeats";
      return out;
    }
    if (t.Type == TokenType::Text && t.Plain) {
      std::string escaped;
      appendEscaped(t.Data, escaped);
      EXPECT_EQ(escaped, t.Data) << "marked plain in: " << input;
    }
    describe(t, out);
  }
}

// The same input given as partial input in pieces of `step` bytes, each
// piece asked for tokens twice (the second time with nothing new), and
// the end told once everything is in.
std::string tokensInPieces(std::string_view input, size_t step) {
  std::string fed;
  HtmlTokenizer z(fed);
  z.SetPartial(true);
  std::string out;
  for (;;) {
    const Token& t = z.Next();
    if (t.Type == TokenType::End && t.Reason == EndReason::More) {
      EXPECT_EQ(z.Next().Reason, EndReason::More) << "More repeats";
      if (fed.size() == input.size()) {
        z.SetPartial(false);
      } else {
        fed.append(input.substr(fed.size(), step));
        z.Extend(fed);
      }
      continue;
    }
    if (t.Type == TokenType::End) return out;
    describe(t, out);
  }
}

// The tokens, which the state machine alone must read the same.
std::string tokens(std::string_view input) {
  std::string got = tokensOf(input, true);
  EXPECT_EQ(got, tokensOf(input, false)) << "shortcuts and states differ on: " << input;
  return got;
}

// Strings, not views, so that cases with NUL bytes ("..."s) own their bytes.
struct Case {
  std::string in;
  std::string want;
};

void expectTokens(std::span<const Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(tokens(c.in), c.want) << "input: " << c.in;
}

TEST(HtmlTokenizer, TagsAndAttributes) {
  const Case kCases[] = {
      {"<P TITLE='x' b=c d>t</P>", R"(S:p title="x" b="c" d=""|T:t|E:p)"},
      {R"(<a b="1" b='2' b=3>)", R"(S:a b="1" b="2" b="3")"},  // duplicates stay
      {"<a =x>", R"(S:a =x="")"},                              // "=" may start a name
      {R"(<a b="x"c=d>)", R"(S:a b="x" c="d")"},
      {R"(<a  b = "x"  >)", R"(S:a b="x")"},
      {"<a b=>", R"(S:a b="")"},
      {"<a b='>'>", R"(S:a b=">")"},
      {"<a\rb=c\r\nd\fe>", R"(S:a b="c" d="" e="")"},  // CR is white space in tags
      {R"(<a b=x"'<=`>)", R"(S:a b="x"'<=`")"},
      {"<a b/c>", R"(S:a b="" c="")"},
      {R"(</p class="x">)", "E:p"},                          // end tags carry no attributes
      {"<a\x00z b\x00=\x00>"s, "S:a\x00z b\x00=\"\x00\""s},  // NUL passes unchanged
      {"<br/>", "SC:br"},
      {"<a b/>", R"(SC:a b="")"},
      {R"(<img src="/i.png"/>)", R"(SC:img src="/i.png")"},
      {"<img src=/x/>", R"(SC:img src="/x/")"},  // last byte before ">" decides
      {"<a/ >", "S:a"},
      {"</br/>", "E:br"},
  };
  expectTokens(kCases);
}

// Plain shapes read in one go, and the near misses where the reading must
// hand over to the states at the right place.
TEST(HtmlTokenizer, PlainShapesAndNearMisses) {
  const Case kCases[] = {
      {R"(<p>a</p><a href="x" title="y">b</a>)", R"(S:p|T:a|E:p|S:a href="x" title="y"|T:b|E:a)"},
      {R"(<p ><img src="x" /><br/><hr />)", R"(S:p|SC:img src="x"|SC:br|SC:hr)"},
      {R"(<a href="x>y" data-k="&amp;">)", R"(S:a href="x>y" data-k="&")"},
      {R"(<a href="x"title="y"><a  b="1"><a b='1'><a b=1 >)",
       R"(S:a href="x" title="y"|S:a b="1"|S:a b="1"|S:a b="1")"},
      {"<my-el><h1>x</H1></p ></p/><br/x>", R"(S:my-el|S:h1|T:x|E:h1|E:p|E:p|S:br x="")"},
      {"t<a href=\"x\n\" b", "T:t"},  // cut off inside a tag
      {"x < y <1 &lt;z<b>", "T:x < y <1 <z|S:b"},
      {"<style>a<b>c</style><p>", "S:style|T:a<b>c|E:style|S:p"},
  };
  expectTokens(kCases);
}

TEST(HtmlTokenizer, ReferencesAndLineEndings) {
  const Case kCases[] = {
      {"&quot;&amp;&#x27;&#39;&copy;&nbsp;", "T:\"&''\xC2\xA9\xC2\xA0"},
      {"&copyx &notin &notit; &amp", "T:\xC2\xA9x \xC2\xACin \xC2\xACit; &"},  // legacy prefixes
      {"&#9b &#65b &#5; &#55 a&#5", "T:&#9b Ab \x05 7 a&#5"},  // one bare digit stays
      {"&#0;&#xD800;&#x110000;&#9999999999;", "T:\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"&#x80;&#X9f;&#x81;", "T:\xE2\x82\xAC\xC5\xB8\xC2\x81"},
      {"&#x;&#;&#xz&;&", "T:&#x;&#;&#xz&;&"},
      {"a\r\nb\rc\r", "T:a\nb\nc\n"},
      {"a&#13;b&#10;", "T:a\rb\n"},  // line endings convert before references decode
      {"a\x00"
       "b"s,
       "T:a\x00"
       "b"s},
      {R"(<a b="&amp;&lt" c="&copy=1" d="&copyx" e="&copy;x" f="&notin;" g="&#9x">)",
       "S:a b=\"&<\" c=\"&copy=1\" d=\"&copyx\" e=\"\xC2\xA9x\" f=\"\xE2\x88\x89\" g=\"&#9x\""},
      {"<a b=\"x\r\ny&#13;\rz\">", "S:a b=\"x\ny\r\nz\""},
      {"<A HREF='/x?a=1&amp;b=2'>", R"(S:a href="/x?a=1&b=2")"},
  };
  expectTokens(kCases);
}

TEST(HtmlTokenizer, LessThanThatStartsNoTag) {
  const Case kCases[] = {
      {"a < b <3 <> <=", "T:a < b <3 <> <="},
      {"a<", "T:a<"},
      {"</", "T:</"},
      {"a </", "T:a |T:</"},
      {"<<a>", "T:<|S:a"},
  };
  expectTokens(kCases);
}

TEST(HtmlTokenizer, CommentsAndDoctype) {
  const Case kCases[] = {
      {"a<!-->b", "T:a|C:|T:b"},
      {"<!--->", "C:"},
      {"<!---->", "C:"},
      {"<!-- a -->", "C: a "},
      {"<!-- a --!>b", "C: a |T:b"},
      {"<!-- a --->", "C: a -"},
      {"<!--a--b-- c-->", "C:a--b-- c"},
      {"<!-- a --!-->", "C: a --!"},
      {"<!--<!-->", "C:<!"},
      {"<!--a", "C:a"},  // cut off: still a comment
      {"<!--a--", "C:a"},
      {"<?php x?>y", "C:?php x?|T:y"},
      {"</ x>y", "C: x|T:y"},
      {"</>y", "C:|T:y"},
      {"<!x>", "C:x"},
      {"<!", "C:"},
      {"<!-", "C:-"},
      {"<![CDATA[x]]>", "C:[CDATA[x]]"},
      {"<!DOCTYPE html><p>", "D:html|S:p"},
      {"<!doctype  HTML  x>", "D:HTML  x"},
      {R"(<!DOCTYPE html PUBLIC "a>b">)", R"(D:html PUBLIC "a|T:b">)"},
      {"<!DOCTYPE", "D:"},
  };
  expectTokens(kCases);
}

TEST(HtmlTokenizer, RawText) {
  const Case kCases[] = {
      {"<script>a<b>&amp;</b></script>c", "S:script|T:a<b>&amp;</b>|E:script|T:c"},
      {"<SCRIPT>x</SCRIPT >", "S:script|T:x|E:script"},
      {"<style>x</stylex></style\t>", "S:style|T:x</stylex>|E:style"},
      {"<style>a\r\nb</style/>", "S:style|T:a\nb|E:style"},
      {"<textarea>&lt;b&gt;</textarea>", "S:textarea|T:<b>|E:textarea"},
      {"<title>&amp;<b></TITLE>", "S:title|T:&<b>|E:title"},
      {"<xmp><b>&amp;</b></xmp>", "S:xmp|T:<b>&amp;</b>|E:xmp"},
      {"<iframe><p></iframe>", "S:iframe|T:<p>|E:iframe"},
      {"<noembed><p></noembed>", "S:noembed|T:<p>|E:noembed"},
      {"<noframes><p></noframes>", "S:noframes|T:<p>|E:noframes"},
      {"<noscript><p></noscript>", "S:noscript|T:<p>|E:noscript"},
      {"<plaintext></plaintext>x", "S:plaintext|T:</plaintext>x"},
      {"<script/>x</script>y", "SC:script|T:x|E:script|T:y"},  // self-closing too
      {"<style></style>", "S:style|E:style"},                  // no empty text
      {"<script>\x00</script>"s, "S:script|T:\xEF\xBF\xBD|E:script"s},
      {"<textarea>\x00&amp;</textarea>"s, "S:textarea|T:\xEF\xBF\xBD&|E:textarea"s},
      {"<script>a</script", "S:script|T:a</script"},
      {"<title>a</title ", "S:title|T:a"},  // the end tag is cut off
      {"<script>a</scriptx></script>", "S:script|T:a</scriptx>|E:script"},
      // Script data escapes: "<!--" then "<script>" hides the next "</script>".
      {"<script><!--<script></script>x</script>y",
       "S:script|T:<!--<script></script>x|E:script|T:y"},
      {"<script><!--</script>x", "S:script|T:<!--|E:script|T:x"},
      {"<script><!--<script>--></script>x", "S:script|T:<!--<script>-->|E:script|T:x"},
      {"<script><!--<script></script>--></script>", "S:script|T:<!--<script></script>-->|E:script"},
      {"<script><!--<scripts></script>x", "S:script|T:<!--<scripts>|E:script|T:x"},
      {"<script><!-- - -- --></script>", "S:script|T:<!-- - -- -->|E:script"},
      {"<script><!--<script>", "S:script|T:<!--<script>"},
  };
  expectTokens(kCases);
}

TEST(HtmlTokenizer, CutOffMarkup) {
  const Case kCases[] = {
      {"a <b", "T:a "}, {"a <b c='d>", "T:a "}, {"a </b", "T:a "}, {R"(<a href="x)", ""},
      {"<a b", ""},     {"<a b=", ""},          {"<a/", ""},       {"<a b='x'", ""},
      {"<", "T:<"},     {"&", "T:&"},           {"&#", "T:&#"},    {"&#x", "T:&#x"},
      {"", ""},
  };
  expectTokens(kCases);
}

TEST(HtmlTokenizer, HostileInput) {
  // Invalid UTF-8 and overlong forms are bytes like any other.
  EXPECT_EQ(tokens("<p title=\"\xC0\xAF\xFF\">\xE0\x80\xAF\xF4\x90</p>"),
            "S:p title=\"\xC0\xAF\xFF\"|T:\xE0\x80\xAF\xF4\x90|E:p");

  std::string many = "<p";
  for (int i = 0; i < 100000; ++i) many += i % 2 ? " A=1" : " b='&amp;'";
  many += ">x";
  ExactCopy copy(many);
  HtmlTokenizer z(copy.view());
  const Token& t = z.Next();
  ASSERT_EQ(t.Type, TokenType::StartTag);
  ASSERT_EQ(t.Attr.size(), 100000u);
  EXPECT_EQ(t.Attr[0].Key, "b");
  EXPECT_EQ(t.Attr[0].Val, "&");
  EXPECT_EQ(t.Attr[99999].Key, "a");
  EXPECT_EQ(t.Attr[99999].Val, "1");

  const std::string longName(1 << 20, 'Q');
  EXPECT_EQ(tokens("<" + longName + " a>x"), "S:" + std::string(1 << 20, 'q') + " a=\"\"|T:x");
  EXPECT_EQ(tokens("<" + longName), "");
  EXPECT_EQ(tokens("<!--" + longName), "C:" + longName);
  EXPECT_EQ(tokens("<script>" + std::string(100000, '<')),
            "S:script|T:" + std::string(100000, '<'));
}

// Random soup of the bytes and fragments that steer the states: every input
// ends in End(Eof) after at most one token per byte, and nothing reads out
// of bounds (under AddressSanitizer).
TEST(HtmlTokenizer, RandomSoupTerminates) {
  const std::string_view kPieces[] = {
      "<",    ">",      "/",     "!",     "-",        "--",        "?",
      "=",    "\"",     "'",     " ",     "\r",       "\n",        std::string_view("\0", 1),
      "&",    "#",      "x",     "9",     ";",        "a",         "A",
      "amp",  "script", "style", "title", "textarea", "plaintext", "DOCTYPE",
      "\xC3", "\xA9"};
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string in;
    const int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) in += kPieces[rng() % std::size(kPieces)];
    ExactCopy copy(in);
    HtmlTokenizer z(copy.view());
    size_t count = 0;
    while (z.Next().Type != TokenType::End) {
      ASSERT_LE(++count, in.size()) << "input: " << in;
    }
  }
}

// Partial input read in pieces gives the tokens of the whole, also where
// a token long beside the pieces is still open at the end of many of them
// and its reading goes on from where the last one stopped.
TEST(HtmlTokenizer, PiecesReadAsTheWhole) {
  const std::string_view kPieces[] = {
      "<",       ">",         "/",           "!",         "-",     "--",      "<!--",     "-->",
      "=",       "\"",        "'",           " ",         "\r\n",  "&amp;",   "&",        "#",
      "x",       "a",         "script",      "style",     "title", "<script", "</script", "<style",
      "</style", "<textarea", "<title",      "</title",   "<xmp",  "</xmp",   "<!",       "<?",
      "DOCTYPE", "<b c=",     "filler text", "<plaintext"};
  std::mt19937 rng(11);
  for (int round = 0; round < 600; ++round) {
    std::string in;
    const int n = static_cast<int>(rng() % 120);
    for (int i = 0; i < n; ++i) in += kPieces[rng() % std::size(kPieces)];
    const std::string want = tokensOf(in, true);
    for (size_t step : {size_t{1}, size_t{5}, size_t{16}, size_t{17}, size_t{64}}) {
      ASSERT_EQ(tokensInPieces(in, step), want) << "in pieces of " << step << ": " << in;
    }
  }
}

TEST(HtmlTokenizer, CanonicalForm) {
  const Attribute kAttrs[] = {{{}, "title", "a\"b'c<d>&\r"}, {{}, "nowrap", ""}};
  std::string out;
  appendTag(TokenType::StartTag, "p", kAttrs, out);
  appendTag(TokenType::SelfClosingTag, "img", kAttrs, out);
  appendTag(TokenType::EndTag, "p", kAttrs, out);
  EXPECT_EQ(out, R"(<p title="a&#34;b&#39;c&lt;d&gt;&amp;&#13;" nowrap="">)"
                 R"(<img title="a&#34;b&#39;c&lt;d&gt;&amp;&#13;" nowrap=""/></p>)");

  const Case kCases[] = {
      {"x<!-- c -->", "x<!-- c -->"},
      {"<!DOCTYPE html>", "<!DOCTYPE html>"},
      {"<p TITLE='x'>a&amp;b\0\xC3\xA9</P>"s, "<p title=\"x\">a&amp;b\0\xC3\xA9</p>"s},
  };
  for (const Case& c : kCases) {
    ExactCopy copy(c.in);
    HtmlTokenizer z(copy.view());
    std::string got;
    for (const Token* t = &z.Next(); t->Type != TokenType::End; t = &z.Next()) appendToken(*t, got);
    EXPECT_EQ(got, c.want) << "input: " << c.in;
  }
}

}  // namespace
}  // namespace platform
