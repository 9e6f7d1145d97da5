// HTML output for every node type.
#include "markdown/html.h"

namespace md {

void HTMLRenderer::RenderFooter(Sink&, Node*) {}
void HTMLRenderer::RenderHeader(Sink&, Node*) {}
WalkStatus HTMLRenderer::RenderNode(Sink&, Node*, bool) { return WalkContinue; }

std::shared_ptr<HTMLRenderer> NewHTMLRenderer(const HTMLRendererParameters& params) {
  return std::make_shared<HTMLRenderer>(params);
}

}  // namespace md
