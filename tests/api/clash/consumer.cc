// SPDX-License-Identifier: MIT
// A program that defines names the library uses inside: an inline
// variable, a class with its vtable and typeinfo, a template-like weak
// function. Linked with the static library, the library must still use its
// own: the output of a document that reads the byte tables, runs the
// renderer and the sanitizer is unchanged. Exits 0 when it is.
#include <cstdio>
#include <string>

#include "mdsafe/mdsafe.h"

namespace platform {
inline bool kAsciiAlnum[256] = {};
inline unsigned long NameKeyMask = 0;
}  // namespace platform

namespace md {
class Renderer {
 public:
  virtual ~Renderer();
  virtual int render();
};
class HTMLRenderer : public Renderer {
 public:
  ~HTMLRenderer() override;
  int render() override;
};
Renderer::~Renderer() = default;
int Renderer::render() { return 1; }
HTMLRenderer::~HTMLRenderer() = default;
int HTMLRenderer::render() { return 2; }
}  // namespace md

namespace sanitizer {
struct Policy {
  ~Policy();
  int x = 0;
};
Policy::~Policy() { x = 1; }
}  // namespace sanitizer

int main() {
  // The clashing definitions are used, so that they are in the program.
  platform::kAsciiAlnum[0x61] = true;
  md::HTMLRenderer r;
  const sanitizer::Policy p;
  const std::string want =
      "<p>&amp; <a href=\"https://a.b/c\" rel=\"nofollow\">https://a.b/c</a></p>\n";
  const std::string got = mdsafe::render("&amp; <https://a.b/c>");
  if (got != want || r.render() != 2 || p.x != 0) {
    std::fprintf(stderr, "changed by the program's names: %s", got.c_str());
    return 1;
  }
  std::puts("unchanged");
  return 0;
}
