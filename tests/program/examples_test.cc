// Every worked example of the system, run in process at its level: the
// engine's HTML, the sanitizer's output, and the whole program's output.
// The cases live in tests/cases/examples.json.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "markdown/markdown.h"
#include "sanitizer/policies.h"

namespace {

struct Example {
  std::string id, group, level, input, expected;
};

// A reader for the one shape the file has: an array of flat objects whose
// values are strings, booleans or null.
class JsonReader {
 public:
  explicit JsonReader(std::string text) : s_(std::move(text)) {}

  bool readExamples(std::vector<Example>& out) {
    ws();
    if (!eat('[')) return false;
    ws();
    if (eat(']')) return true;
    for (;;) {
      Example e;
      if (!readObject(e)) return false;
      out.push_back(std::move(e));
      ws();
      if (eat(']')) return true;
      if (!eat(',')) return false;
      ws();
    }
  }

 private:
  bool readObject(Example& e) {
    if (!eat('{')) return false;
    for (;;) {
      ws();
      std::string key, value;
      if (!readString(key)) return false;
      ws();
      if (!eat(':')) return false;
      ws();
      if (peek() == '"') {
        if (!readString(value)) return false;
      } else {
        while (pos_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[pos_]))) pos_++;
      }
      if (key == "id") e.id = value;
      if (key == "group") e.group = value;
      if (key == "level") e.level = value;
      if (key == "input") e.input = value;
      if (key == "expected") e.expected = value;
      ws();
      if (eat('}')) return true;
      if (!eat(',')) return false;
    }
  }

  bool readString(std::string& out) {
    if (!eat('"')) return false;
    while (pos_ < s_.size()) {
      char c = s_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) return false;
      char esc = s_[pos_++];
      switch (esc) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          unsigned cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && s_.compare(pos_, 2, "\\u") == 0) {
            pos_ += 2;
            unsigned lo = hex4();
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          utf8(cp, out);
          break;
        }
        default: out += esc; break;
      }
    }
    return false;
  }

  unsigned hex4() {
    unsigned v = 0;
    for (int i = 0; i < 4 && pos_ < s_.size(); i++) {
      char c = s_[pos_++];
      v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                             ? c - '0'
                                             : (std::tolower(static_cast<unsigned char>(c)) - 'a' + 10));
    }
    return v;
  }

  static void utf8(unsigned cp, std::string& out) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  void ws() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) pos_++;
  }
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  bool eat(char c) {
    if (peek() != c) return false;
    pos_++;
    return true;
  }

  std::string s_;
  size_t pos_ = 0;
};

const std::vector<Example>& examples() {
  static const std::vector<Example> all = [] {
    std::ifstream f(MDSAFE_TEST_DATA "/examples.json", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::vector<Example> v;
    JsonReader(ss.str()).readExamples(v);
    return v;
  }();
  return all;
}

std::string engine(const std::string& in) { return md::Run(in, {md::WithNoExtensions()}); }
std::string sanitize(const std::string& in) { return sanitizer::UGCPolicy().SanitizeBytes(in); }

void runLevel(const std::string& level, std::string (*convert)(const std::string&)) {
  size_t n = 0;
  for (const Example& e : examples()) {
    if (e.level != level) continue;
    n++;
    EXPECT_EQ(convert(e.input), e.expected) << e.id << " (" << e.group << ")";
  }
  // A runner that silently loads nothing would pass forever.
  EXPECT_GE(n, 10u) << "too few " << level << " examples loaded";
}

TEST(Examples, Engine) { runLevel("engine", engine); }
TEST(Examples, Sanitizer) { runLevel("sanitize", sanitize); }
TEST(Examples, Program) {
  runLevel("program", [](const std::string& in) { return sanitize(engine(in)) + "\n"; });
}

}  // namespace
