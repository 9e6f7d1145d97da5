// The HTML renderer: writes the finished tree as the engine's HTML.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "markdown/markdown.h"

namespace md {

using HTMLFlags = uint64_t;

struct HTMLRendererParameters {
  std::string AbsolutePrefix;
  std::string FootnoteAnchorPrefix;
  std::string FootnoteReturnLinkContents;
  std::string HeadingIDPrefix;
  std::string HeadingIDSuffix;
  std::string Title;
  std::string CSS;
  std::string Icon;
  HTMLFlags Flags = 0;
};

class HTMLRenderer : public Renderer {
 public:
  explicit HTMLRenderer(HTMLRendererParameters params) : params_(std::move(params)) {}
  void RenderFooter(Sink& w, Node* ast) override;
  void RenderHeader(Sink& w, Node* ast) override;
  WalkStatus RenderNode(Sink& w, Node* node, bool entering) override;

 private:
  HTMLRendererParameters params_;
  int lastOutputLen = 0;
  int disableTags = 0;
};

std::shared_ptr<HTMLRenderer> NewHTMLRenderer(const HTMLRendererParameters& params);

}  // namespace md
