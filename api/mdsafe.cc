// SPDX-License-Identifier: MIT
// The public C++ and C interfaces over the driver, which is where the
// Markdown engine and the sanitizer meet. The options that prepare the
// input (newlines, byte-order mark, UTF-8) run here, before the driver; a
// default Options reaches the driver with the caller's bytes untouched.
#include "mdsafe/mdsafe.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "driver/filter.h"
#include "markdown/markdown.h"
#include "mdsafe/mdsafe_c.h"
#include "platform/pages.h"

namespace mdsafe {

static_assert(kFencedCode == md::kFencedCode && kTables == md::kTables &&
              kStrikethrough == md::kStrikethrough && kAutolinks == md::kAutolinks &&
              kTaskLists == md::kTaskLists && kFootnotes == md::kFootnotes &&
              kGitHub == md::kGitHub);

namespace {

constexpr std::string_view kBOM = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// `text` with CR LF and lone CR turned into LF.
std::string normalizedNewlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back('\n');
    if (i + 1 < text.size() && text[i + 1] == '\n') i++;
  }
  return out;
}

// The length of the well-formed UTF-8 sequence at the start of `s` (not
// NUL), or, negated, the length of the maximal subpart of one that it
// starts with (at least 1) when it is not well-formed.
long utf8Step(std::string_view s) {
  const auto c = static_cast<unsigned char>(s[0]);
  if (c != 0 && c < 0x80) return 1;
  size_t need = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;  // NUL, a continuation byte, C0, C1 or F5-FF
  }
  size_t len = 1;
  for (; len <= need && len < s.size(); len++) {
    const auto d = static_cast<unsigned char>(s[len]);
    if (d < lo || d > hi) break;
    lo = 0x80;
    hi = 0xBF;
  }
  return len == need + 1 ? static_cast<long>(len) : -static_cast<long>(len);
}

// `text` with each ill-formed subpart and each NUL replaced by U+FFFD, from
// byte `from` on, before which it is valid.
std::string validUTF8(std::string_view text, size_t from) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  out.append(text.substr(0, from));
  for (size_t i = from; i < text.size();) {
    const long step = utf8Step(text.substr(i));
    if (step > 0) {
      out.append(text.substr(i, static_cast<size_t>(step)));
      i += static_cast<size_t>(step);
    } else {
      out.append(kReplacement);
      i += static_cast<size_t>(-step);
    }
  }
  return out;
}

// The length of the start of `text` that is valid UTF-8 without NUL.
size_t validPrefix(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const long step = utf8Step(text.substr(i));
    if (step < 0) break;
    i += static_cast<size_t>(step);
  }
  return i;
}

// The input as the options prepare it: `markdown` itself (perhaps less a
// byte-order mark) when they change no byte, else a view of `*room`, which
// then holds the prepared text.
std::string_view prepared(std::string_view markdown, const Options& options, std::string& room) {
  if (options.stripBOM && markdown.starts_with(kBOM)) markdown.remove_prefix(kBOM.size());
  if (options.validUTF8) {
    if (const size_t valid = validPrefix(markdown); valid < markdown.size()) {
      room = validUTF8(markdown, valid);
      markdown = room;
    }
  }
  if (options.normalizeNewlines && markdown.find('\r') != std::string_view::npos) {
    room = normalizedNewlines(markdown);
    markdown = room;
  }
  return markdown;
}

driver::Settings settings(const Options& options) {
  driver::Settings s;
  s.threads = options.threads;
  s.extensions = options.extensions;
  s.footnotePrefix = options.footnotePrefix;
  return s;
}

}  // namespace

bool parseExtensions(std::string_view names, Extensions* out) {
  static constexpr struct {
    std::string_view name;
    Extensions bits;
  } kNames[] = {{"fenced-code", kFencedCode},
                {"tables", kTables},
                {"strikethrough", kStrikethrough},
                {"autolinks", kAutolinks},
                {"task-lists", kTaskLists},
                {"footnotes", kFootnotes},
                {"gfm", kGitHub}};
  Extensions set = kNoExtensions;
  for (size_t at = 0; at < names.size();) {
    const size_t comma = std::min(names.find(',', at), names.size());
    const std::string_view name = names.substr(at, comma - at);
    const auto* known = std::find_if(std::begin(kNames), std::end(kNames),
                                     [name](const auto& n) { return n.name == name; });
    if (known == std::end(kNames) || comma + 1 == names.size()) return false;
    set |= known->bits;
    at = comma + 1;
  }
  *out = set;
  return true;
}

std::string markdownToHTML(std::string_view markdown, const Options& options) {
  std::string room;
  return driver::engine(prepared(markdown, options, room), options.extensions,
                        options.footnotePrefix);
}

std::string sanitizeHTML(std::string_view html) { return driver::sanitize(html); }

std::string sanitizeHTML(std::string_view html, Extensions extensions) {
  return driver::sanitize(html, extensions);
}

std::string render(std::string_view markdown, const Options& options) {
  std::string room;
  const std::string_view in = prepared(markdown, options, room);
  // The route renderTo takes, with the output about as long as the input:
  // room for a little more is reserved at once.
  std::string out;
  platform::reserveLarge(out, in.size() + in.size() / 4 + 64);
  driver::filterTo(
      in, [&out](std::string_view piece) { platform::appendLarge(out, piece); }, settings(options));
  return out;
}

void renderTo(std::string_view markdown, const Write& write, const Options& options) {
  std::string room;
  const std::string_view in = prepared(markdown, options, room);
  if (in.data() == room.data()) {
    driver::filterTo(std::move(room), write, settings(options));
  } else {
    driver::filterTo(in, write, settings(options));
  }
}

void renderTo(std::string&& markdown, const Write& write, const Options& options) {
  std::string room;
  const std::string_view in = prepared(markdown, options, room);
  if (in.data() == room.data()) {
    std::string().swap(markdown);
    driver::filterTo(std::move(room), write, settings(options));
  } else if (in.size() == markdown.size()) {
    driver::filterTo(std::move(markdown), write, settings(options));
  } else {
    driver::filterTo(in, write, settings(options));  // a view past the byte-order mark
  }
}

const char* version() noexcept { return MDSAFE_VERSION_STRING; }

}  // namespace mdsafe

namespace {

mdsafe::Options fromBits(unsigned bits) {
  mdsafe::Options o;
  o.normalizeNewlines = (bits & MDSAFE_NORMALIZE_NEWLINES) != 0;
  o.stripBOM = (bits & MDSAFE_STRIP_BOM) != 0;
  o.validUTF8 = (bits & MDSAFE_VALID_UTF8) != 0;
  o.threads = (bits & MDSAFE_ALL_CPUS) != 0 ? mdsafe::Options::kAllCPUs : 1;
  o.extensions = (bits & MDSAFE_GFM) >> 8;
  return o;
}

static_assert((MDSAFE_FENCED_CODE >> 8) == mdsafe::kFencedCode &&
              (MDSAFE_TABLES >> 8) == mdsafe::kTables &&
              (MDSAFE_STRIKETHROUGH >> 8) == mdsafe::kStrikethrough &&
              (MDSAFE_AUTOLINKS >> 8) == mdsafe::kAutolinks &&
              (MDSAFE_TASK_LISTS >> 8) == mdsafe::kTaskLists &&
              (MDSAFE_FOOTNOTES >> 8) == mdsafe::kFootnotes &&
              (MDSAFE_GFM >> 8) == mdsafe::kGitHub);

// `convert` over the C arguments, its result in a new malloc'd buffer.
template <typename F>
char* cBuffer(const char* in, size_t len, size_t* out_len, F convert) {
  if (out_len != nullptr) *out_len = 0;
  if (in == nullptr && len != 0) {
    errno = EINVAL;
    return nullptr;
  }
  try {
    const std::string out = convert(len == 0 ? std::string_view() : std::string_view(in, len));
    auto* buffer = static_cast<char*>(std::malloc(out.size() + 1));
    if (buffer == nullptr) {
      errno = ENOMEM;
      return nullptr;
    }
    std::memcpy(buffer, out.data(), out.size());
    buffer[out.size()] = '\0';
    if (out_len != nullptr) *out_len = out.size();
    return buffer;
  } catch (...) {
    // Only std::bad_alloc can come this far.
    errno = ENOMEM;
    return nullptr;
  }
}

}  // namespace

extern "C" {

char* mdsafe_render(const char* in, size_t len, unsigned options, size_t* out_len) {
  return cBuffer(in, len, out_len,
                 [options](std::string_view s) { return mdsafe::render(s, fromBits(options)); });
}

char* mdsafe_markdown_to_html(const char* in, size_t len, unsigned options, size_t* out_len) {
  return cBuffer(in, len, out_len, [options](std::string_view s) {
    return mdsafe::markdownToHTML(s, fromBits(options));
  });
}

char* mdsafe_sanitize_html(const char* in, size_t len, unsigned options, size_t* out_len) {
  return cBuffer(in, len, out_len, [options](std::string_view s) {
    return mdsafe::sanitizeHTML(s, fromBits(options).extensions);
  });
}

int mdsafe_render_to(const char* in, size_t len, unsigned options, mdsafe_write_fn write,
                     void* userdata) {
  if ((in == nullptr && len != 0) || write == nullptr) {
    errno = EINVAL;
    return EINVAL;
  }
  bool cancelled = false;
  try {
    mdsafe::renderTo(
        len == 0 ? std::string_view() : std::string_view(in, len),
        [&](std::string_view piece) {
          if (!cancelled && !piece.empty())
            cancelled = write(piece.data(), piece.size(), userdata) != 0;
        },
        fromBits(options));
  } catch (...) {
    errno = ENOMEM;
    return ENOMEM;
  }
  if (cancelled) {
    errno = ECANCELED;
    return ECANCELED;
  }
  return 0;
}

void mdsafe_free(char* buffer) { std::free(buffer); }

const char* mdsafe_version(void) { return MDSAFE_VERSION_STRING; }

long mdsafe_version_number(void) { return MDSAFE_VERSION_NUMBER; }

}  // extern "C"
