// SPDX-License-Identifier: MIT
// Differential libFuzzer harness for the tokenizer's shortcuts: with them
// and with the state machine alone, every input must give the same tokens,
// the same extents of markup, with text kept and dropped alike; text
// marked plain must be its own escaped form, and a name's key its own. Fed
// in pieces as a partial input, it must give the tokens of the whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/html_canonical.h"
#include "platform/html_tokenizer.h"

namespace {

// One token in canonical form and, for markup, where it lies (for text and
// the end the tokenizer promises no extent).
std::string describe(const platform::HtmlTokenizer& z, const platform::Token& t) {
  std::string s = std::to_string(static_cast<int>(t.Type));
  if (t.Type != platform::TokenType::Text && t.Type != platform::TokenType::End) {
    s += '@' + std::to_string(z.TokenStart()) + '-' + std::to_string(z.Offset());
  }
  s += ':';
  platform::appendToken(t, s);
  for (const platform::Attribute& a : t.Attr) {
    s += '|';
    s += a.Key;
    s += '=';
    s += a.Val;
  }
  return s;
}

void compare(std::string_view input, bool keepText) {
  platform::HtmlTokenizer fast(input);
  platform::HtmlTokenizer slow(input);
  slow.UseShortcuts(false);
  fast.KeepText(keepText);
  slow.KeepText(keepText);
  // Every token ends past its start, but an input of n bytes has at most
  // n + 1 tokens: the bound only guards the harness.
  for (size_t i = 0; i <= input.size() + 1; ++i) {
    const platform::Token& a = fast.Next();
    const std::string got = describe(fast, a);
    const std::string want = describe(slow, slow.Next());
    if (got != want) {
      std::fprintf(stderr, "token %zu differs:\n  shortcuts: %s\n  states:    %s\n", i, got.c_str(),
                   want.c_str());
      std::abort();
    }
    if (a.Type == platform::TokenType::End) return;
    const bool tag = a.Type == platform::TokenType::StartTag ||
                     a.Type == platform::TokenType::EndTag ||
                     a.Type == platform::TokenType::SelfClosingTag;
    if (tag && !a.Key.empty() && a.Key != platform::NameKey::of(a.Data, false)) {
      std::fprintf(stderr, "token %zu carries the key of another name\n", i);
      std::abort();
    }
    const bool plain = a.Type == platform::TokenType::Text && a.Plain;
    std::string escaped;
    if (plain) platform::appendEscaped(a.Data, escaped);
    if (plain && escaped != a.Data) {
      std::fprintf(stderr, "token %zu is marked plain but escaping changes it\n", i);
      std::abort();
    }
  }
  std::fprintf(stderr, "no End token\n");
  std::abort();
}

// Fed in pieces of `step` bytes as a partial input, the tokenizer must give
// the tokens of the whole input, at the same offsets.
void comparePartial(std::string_view input, size_t step) {
  platform::HtmlTokenizer whole(input);
  std::string fed;
  platform::HtmlTokenizer partial(fed);
  partial.SetPartial(true);
  size_t i = 0;
  for (;;) {
    const platform::Token& a = partial.Next();
    if (a.Type == platform::TokenType::End && a.Reason == platform::EndReason::More) {
      if (fed.size() == input.size()) {
        partial.SetPartial(false);
      } else {
        fed.append(input.substr(fed.size(), step));
        partial.Extend(fed);
      }
      continue;
    }
    const std::string got = describe(partial, a);
    const std::string want = describe(whole, whole.Next());
    if (got != want) {
      std::fprintf(stderr, "token %zu differs:\n  in pieces: %s\n  whole:     %s\n", i, got.c_str(),
                   want.c_str());
      std::abort();
    }
    if (a.Type == platform::TokenType::End) return;
    ++i;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  compare(input, true);
  compare(input, false);
  comparePartial(input, size == 0 ? 1 : 1 + data[size - 1] % 13);
  return 0;
}
