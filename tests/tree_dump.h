// SPDX-License-Identifier: MIT
// Test-only tree dump: one node per line, indented two spaces a level, with
// the full literal (the diagnostic String form cuts it at 16 bytes), plus the
// data that matters for the node's type.
#pragma once

#include <string>

#include "markdown/markdown.h"

namespace md {

inline std::string dumpTree(Node* root) {
  std::string s;
  int depth = 0;
  Walk(root, [&](Node* n, bool entering) {
    if (!entering) {
      depth--;
      return WalkContinue;
    }
    s.append(static_cast<size_t>(depth) * 2, ' ');
    s += String(n->Type);
    switch (n->Type) {
      case Heading:
        s += "(";
        s += std::to_string(n->HeadingData.Level);
        s += ")";
        break;
      case List:
      case Item:
        s += "(flags=";
        s += std::to_string(n->ListData.ListFlags);
        if (n->Type == List) s += n->ListData.Tight ? " tight" : " loose";
        if (n->Type == Item) s += std::string(" bullet=") + n->ListData.BulletChar;
        s += ")";
        break;
      case Link:
      case Image:
        s += "(dest=\"" + std::string(n->LinkData->Destination) + "\"";
        if (n->LinkData->Title) s += " title=\"" + std::string(*n->LinkData->Title) + "\"";
        s += ")";
        break;
      default:
        break;
    }
    if (n->Type == Paragraph || n->Type == Heading) {
      // Raw text the inline phase has not parsed yet.
      if (!n->literal().empty()) s += " content=\"" + std::string(n->literal()) + "\"";
    } else if (!n->literal().empty() || n->Type == Text || n->Type == Code ||
               n->Type == CodeBlock || n->Type == HTMLBlock || n->Type == HTMLSpan) {
      s += " \"" + std::string(n->literal()) + "\"";
    }
    s += '\n';
    if (isContainer(n->Type)) depth++;
    return WalkContinue;
  });
  return s;
}

// Parses `input` with the system's options and dumps the tree after the
// inline phase.
inline std::string parseTree(std::string_view input) {
  auto p = New({WithNoExtensions()});
  return dumpTree(p->Parse(input));
}

}  // namespace md
