// SPDX-License-Identifier: MIT
// markdown-engine: Markdown on standard input, the engine's own HTML (not
// sanitized) on standard output. With --tree, prints the document tree after
// the inline phase instead, one node per line, indented two spaces a level.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "markdown/markdown.h"
#include "platform/io.h"

namespace {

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
  for (int i = 1; i < argc; i++) {
    std::string_view a = argv[i];
    if (a == "--tree") {
      tree = true;
    } else {
      std::fprintf(stderr, "usage: markdown-engine [--tree] < input.md\n");
      return 2;
    }
  }
  std::string input = platform::readAll(STDIN_FILENO);
  std::string out;
  if (tree) {
    auto p = md::New({md::WithNoExtensions()});
    out = dumpTree(p->Parse(input));
  } else {
    out = md::Run(input, {md::WithNoExtensions()});
  }
  return platform::writeAll(STDOUT_FILENO, out) ? 0 : 1;
}
