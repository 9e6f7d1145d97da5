// SPDX-License-Identifier: MIT
// markdown-engine: Markdown on standard input, the engine's own HTML (not
// sanitized) on standard output. With --tree, prints the document tree after
// the inline phase instead, one node per line, indented two spaces a level.
// --gfm switches on the whole GitHub-style profile; --ext=LIST only the named
// constructs (comma-separated: fenced-code, tables, strikethrough, autolinks,
// task-lists, footnotes). Without either, the exact core dialect.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/markdown.h"
#include "platform/io.h"

namespace {

constexpr const char* kUsage =
    "usage: markdown-engine [--tree] [--gfm | --ext=LIST] < input.md\n"
    "  LIST: comma-separated of fenced-code, tables, strikethrough, autolinks,\n"
    "        task-lists, footnotes\n";

// The extension set named by a comma-separated list; false on an unknown name.
bool parseExtensions(std::string_view list, md::Extensions& out) {
  struct Name {
    std::string_view name;
    md::Extensions bit;
  };
  static constexpr Name kNames[] = {
      {"fenced-code", md::kFencedCode},      {"tables", md::kTables},
      {"strikethrough", md::kStrikethrough}, {"autolinks", md::kAutolinks},
      {"task-lists", md::kTaskLists},        {"footnotes", md::kFootnotes},
  };
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view word = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (word.empty()) continue;
    bool known = false;
    for (const Name& n : kNames) {
      if (n.name == word) {
        out |= n.bit;
        known = true;
      }
    }
    if (!known) return false;
  }
  return true;
}

std::string dumpTree(md::Node* root) {
  std::string s;
  int depth = 0;
  md::Walk(root, [&](md::Node* n, bool entering) {
    if (!entering) {
      depth--;
      return md::WalkContinue;
    }
    s.append(static_cast<size_t>(depth) * 2, ' ');
    s += md::String(*n);
    s += '\n';
    if (md::isContainer(n->Type)) depth++;
    return md::WalkContinue;
  });
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  bool tree = false;
  md::Extensions extensions = 0;
  for (int i = 1; i < argc; i++) {
    std::string_view a = argv[i];
    if (a == "--tree") {
      tree = true;
    } else if (a == "--gfm") {
      extensions |= md::kGitHub;
    } else if (!a.starts_with("--ext=") || !parseExtensions(a.substr(6), extensions)) {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  std::vector<md::Option> opts{md::WithNoExtensions()};
  if (extensions != 0) opts.push_back(md::WithExtensions(extensions));
  std::string input = platform::readAll(STDIN_FILENO);
  std::string out;
  if (tree) {
    auto p = md::New(opts);
    out = dumpTree(p->Parse(input));
  } else {
    out = md::Run(input, opts);
  }
  return platform::writeAll(STDOUT_FILENO, out) ? 0 : 1;
}
