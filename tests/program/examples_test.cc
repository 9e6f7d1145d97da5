// SPDX-License-Identifier: MIT
// Every worked example of the system, run in process at its level: the
// engine's HTML, the sanitizer's output, and the whole program's output.
// The examples live in tests/cases/*.txt, one file per behaviour, in the
// fenced format that tests/cases/README.md describes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/markdown.h"
#include "sanitizer/policies.h"

namespace {

struct Example {
  int line = 0;  // of the opening fence
  std::string level, input, expected;
};

constexpr std::string_view kFence = "````````````````````````````````";

// The text that an example's lines stand for: the lines joined by line
// feeds, "→" a tab, "␍" a carriage return.
std::string decode(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); i++) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  for (auto [from, to] : {std::pair<std::string_view, char>{"→", '\t'}, {"␍", '\r'}}) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
      text.replace(at, from.size(), 1, to);
    }
  }
  return text;
}

// The examples of one file; a malformed one is reported as a failure.
std::vector<Example> readExamples(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<Example> out;
  std::string line;
  int number = 0;
  Example e;
  std::vector<std::string> part;
  enum { kOutside, kInput, kOutput } where = kOutside;
  while (std::getline(f, line)) {
    number++;
    if (where == kOutside) {
      if (!line.starts_with(kFence)) continue;
      std::string_view info = std::string_view(line).substr(kFence.size());
      if (!info.starts_with(" example ")) {
        ADD_FAILURE() << path << ":" << number << ": a fence without \"example LEVEL\"";
        continue;
      }
      e = Example{number, std::string(info.substr(9)), {}, {}};
      part.clear();
      where = kInput;
    } else if (where == kInput && line == ".") {
      e.input = decode(part);
      part.clear();
      where = kOutput;
    } else if (where == kOutput && line == kFence) {
      e.expected = decode(part);
      out.push_back(e);
      where = kOutside;
    } else {
      part.push_back(line);
    }
  }
  if (where != kOutside) ADD_FAILURE() << path << ":" << e.line << ": an example never closed";
  return out;
}

std::vector<std::string> caseFiles() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(MDSAFE_TEST_DATA)) {
    if (entry.path().extension() == ".txt") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string engine(const std::string& in) { return md::Run(in, {md::WithNoExtensions()}); }
std::string sanitize(const std::string& in) { return sanitizer::UGCPolicy().SanitizeBytes(in); }
std::string program(const std::string& in) { return sanitize(engine(in)) + "\n"; }

class Examples : public testing::TestWithParam<std::string> {};

TEST_P(Examples, ProduceTheExpectedOutput) {
  const std::filesystem::path path =
      std::filesystem::path(MDSAFE_TEST_DATA) / (GetParam() + ".txt");
  const std::vector<Example> examples = readExamples(path);
  // A runner that silently loads nothing would pass forever.
  ASSERT_FALSE(examples.empty()) << path << " holds no example";
  for (const Example& e : examples) {
    std::string (*convert)(const std::string&) = e.level == "engine"      ? engine
                                                 : e.level == "sanitizer" ? sanitize
                                                 : e.level == "program"   ? program
                                                                          : nullptr;
    if (convert == nullptr) {
      ADD_FAILURE() << path << ":" << e.line << ": unknown level \"" << e.level << "\"";
      continue;
    }
    EXPECT_EQ(convert(e.input), e.expected) << path.filename().string() << ":" << e.line;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Examples, testing::ValuesIn(caseFiles()),
                         [](const testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(Examples, EnoughFilesAreFound) { EXPECT_GE(caseFiles().size(), 10u) << MDSAFE_TEST_DATA; }

}  // namespace
