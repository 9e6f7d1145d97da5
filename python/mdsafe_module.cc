// SPDX-License-Identifier: MIT
// The Python module mdsafe over the public C++ interface: str or any bytes
// buffer in, str or bytes out, the GIL released while a document converts.
// Output bytes that are not UTF-8 (they come only from such input bytes)
// are decoded with errors="replace" for a str, one U+FFFD per bad sequence,
// so a call never fails on them; the *_bytes calls return them as they are.
// Each function's docstring begins with its text signature, which
// inspect.signature reads.
#include <pybind11/pybind11.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mdsafe/mdsafe.h"

namespace py = pybind11;

namespace {

// Below this many bytes a conversion keeps the GIL for the steps around it
// (encoding the input, decoding the output): a release costs more.
constexpr size_t kReleaseFrom = size_t{1} << 16;
constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

// Asks that the whole 2 MiB pages in [p, p + n) of a large buffer about to
// be written be backed by 2 MiB pages: their faults cost far less than
// those of 4 KiB pages. Only a hint.
void adviseLargePages(void* p, size_t n) {
#if defined(MADV_HUGEPAGE)
  if (n < 4 * kLargePage) return;
  const auto begin = reinterpret_cast<uintptr_t>(p);
  const uintptr_t lo = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t hi = (begin + n) & ~(kLargePage - 1);
  if (hi > lo) (void)madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

// The UTF-8 form of the code points of a str's data (`kind` bytes each) in
// `out`, which has room for 4 bytes per code point; false on a lone
// surrogate, which UTF-8 cannot hold.
// Text is mostly ASCII: it is copied a run of this many code points at a
// time where it is.
constexpr size_t kRun = 8;

template <typename C>
bool isASCIIRun(const C* p) {
  C any = 0;
  for (size_t k = 0; k < kRun; k++) any |= p[k];
  return any < 0x80;
}

template <typename C>
bool encodeUTF8(const C* in, size_t n, char* out, size_t* written) {
  auto* o = reinterpret_cast<unsigned char*>(out);
  for (size_t i = 0; i < n; i++) {
    if (n - i >= kRun && isASCIIRun(in + i)) {
      for (size_t k = 0; k < kRun; k++) o[k] = static_cast<unsigned char>(in[i + k]);
      o += kRun;
      i += kRun - 1;
      continue;
    }
    const uint32_t c = in[i];
    if (c < 0x80) {
      *o++ = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
      *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
      *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      if (c >= 0xD800 && c <= 0xDFFF) return false;
      *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
      *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
      *o++ = static_cast<unsigned char>(0xF0 | (c >> 18));
      *o++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
      *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
  }
  *written = static_cast<size_t>(reinterpret_cast<char*>(o) - out);
  return true;
}

// The input of one call: the bytes of a bytes object, or of a str that is
// ASCII or holds its UTF-8 form already, viewed in place (both immutable,
// and the caller's reference keeps them alive for the call, also while the
// GIL is released); the bytes of a read-only buffer viewed in place; those
// of a writable one (a bytearray) copied, since another thread may change
// them while the GIL is released. Any other str is encoded by encode() into
// a buffer of the call's own, which, unlike the UTF-8 form the str would
// cache, goes when the call ends.
class Input {
 public:
  explicit Input(py::handle text) {
    PyObject* o = text.ptr();
    if (PyBytes_Check(o)) {
      bytes_ = {PyBytes_AS_STRING(o), static_cast<size_t>(PyBytes_GET_SIZE(o))};
    } else if (PyUnicode_Check(o)) {
      auto* u = reinterpret_cast<PyCompactUnicodeObject*>(o);
      if (PyUnicode_IS_COMPACT_ASCII(o) || !PyUnicode_IS_COMPACT(o) || u->utf8 != nullptr) {
        view(o);
      } else {
        str_ = o;
      }
    } else if (PyObject_CheckBuffer(o)) {
      if (PyObject_GetBuffer(o, &buffer_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
      held_ = true;
      bytes_ = {static_cast<const char*>(buffer_.buf), static_cast<size_t>(buffer_.len)};
      if (buffer_.readonly == 0) {
        copy_.assign(bytes_);
        bytes_ = copy_;
      }
    } else {
      throw py::type_error("expected str or a bytes-like object, not " +
                           std::string(py::str(py::type::handle_of(text).attr("__name__"))));
    }
  }
  ~Input() {
    if (held_) PyBuffer_Release(&buffer_);
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Makes bytes() the UTF-8 form of a str that needs encoding; needs no GIL.
  // False for a str with a lone surrogate (see raise()).
  bool encode() {
    if (str_ == nullptr) return true;
    const size_t n = static_cast<size_t>(PyUnicode_GET_LENGTH(str_));
    // At most 2, 3 or 4 bytes for each code point of 1, 2 or 4 bytes.
    const int kind = PyUnicode_KIND(str_);
    const size_t room = (kind == PyUnicode_4BYTE_KIND ? 4 : kind + 1) * n + 1;
    encoded_.reset(new char[room]);
    adviseLargePages(encoded_.get(), room);
    size_t len = 0;
    const void* data = PyUnicode_DATA(str_);
    bool ok = false;
    switch (kind) {
      case PyUnicode_1BYTE_KIND:
        ok = encodeUTF8(static_cast<const Py_UCS1*>(data), n, encoded_.get(), &len);
        break;
      case PyUnicode_2BYTE_KIND:
        ok = encodeUTF8(static_cast<const Py_UCS2*>(data), n, encoded_.get(), &len);
        break;
      default:
        ok = encodeUTF8(static_cast<const Py_UCS4*>(data), n, encoded_.get(), &len);
        break;
    }
    if (!ok) return false;
    bytes_ = {encoded_.get(), len};
    return true;
  }
  // With the GIL, after encode() failed: raises the error str.encode gives.
  [[noreturn]] void raise() {
    view(str_);
    throw py::value_error("a str that UTF-8 cannot hold");  // not reached
  }
  // Whether converting the input is large enough to release the GIL for.
  bool large() const {
    return (str_ != nullptr ? static_cast<size_t>(PyUnicode_GET_LENGTH(str_)) : bytes_.size()) >=
           kReleaseFrom;
  }

  std::string_view bytes() const { return bytes_; }
  // Taking the copy over lets its memory go once converted.
  std::string* owned() { return copy_.empty() ? nullptr : &copy_; }
  // Once converted: the encoded form goes at once, before the output is
  // decoded.
  void drop() {
    encoded_.reset();
    bytes_ = {};
  }

 private:
  // The str's UTF-8 form: its data for ASCII, else the form it caches.
  void view(PyObject* o) {
    Py_ssize_t n = 0;
    const char* p = PyUnicode_AsUTF8AndSize(o, &n);  // a str with lone surrogates fails
    if (p == nullptr) throw py::error_already_set();
    bytes_ = {p, static_cast<size_t>(n)};
  }

  std::string_view bytes_;
  PyObject* str_ = nullptr;  // a str still to encode
  std::unique_ptr<char[]> encoded_;
  Py_buffer buffer_{};
  bool held_ = false;
  std::string copy_;
};

// Where the output of one conversion goes while the GIL is released: a
// bytes object made beforehand with room for a little more than the input
// (about as long as the usual output), the rest, when there is more, in a
// string. The room that is not written is never touched, and resizing the
// object gives it back.
class Output {
 public:
  // With the GIL.
  explicit Output(size_t inputSize) : room_(inputSize + inputSize / 4 + 64) {
    PyObject* o = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(room_));
    if (o == nullptr) throw py::error_already_set();
    bytes_ = py::reinterpret_steal<py::object>(o);
    data_ = PyBytes_AS_STRING(o);
    adviseLargePages(data_, room_);
  }
  void write(std::string_view piece) {
    const size_t n = std::min(piece.size(), room_ - size_);
    std::memcpy(data_ + size_, piece.data(), n);
    size_ += n;
    if (n < piece.size()) rest_.append(piece.substr(n));
  }
  // The output as one run of bytes (joined, in the rare case that it did
  // not fit).
  std::string_view view() {
    if (rest_.empty()) return {data_, size_};
    rest_.insert(0, data_, size_);
    size_ = 0;
    return rest_;
  }
  // With the GIL: the output as a bytes object.
  py::object bytes() {
    if (!rest_.empty()) {
      const std::string_view all = view();
      PyObject* o = PyBytes_FromStringAndSize(all.data(), static_cast<Py_ssize_t>(all.size()));
      if (o == nullptr) throw py::error_already_set();
      return py::reinterpret_steal<py::object>(o);
    }
    PyObject* o = bytes_.release().ptr();
    if (_PyBytes_Resize(&o, static_cast<Py_ssize_t>(size_)) != 0) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(o);
  }

 private:
  py::object bytes_;
  char* data_ = nullptr;
  size_t room_;
  size_t size_ = 0;
  std::string rest_;
};

// How a run of UTF-8 decodes: whether it is well-formed, how many code
// points it holds, and the largest of them as far as the str's width goes
// (0x7F, 0xFF, 0xFFFF or 0x10FFFF).
struct Decoding {
  bool valid = true;
  size_t length = 0;
  Py_UCS4 widest = 0x7F;
};

// For each byte that may begin a UTF-8 sequence: the sequence's length (0
// for the others), the range of its second byte (no overlong forms, no
// surrogates, nothing above U+10FFFF), and the width of a str that holds
// its code point.
struct Lead {
  uint8_t length = 0;
  uint8_t lo = 0;
  uint8_t hi = 0;
  Py_UCS4 widest = 0;
};

constexpr auto kLeads = [] {
  std::array<Lead, 256> t{};
  for (int c = 0; c < 0x80; c++) t[c] = {1, 0, 0, 0x7F};
  for (int c = 0xC2; c <= 0xDF; c++) t[c] = {2, 0x80, 0xBF, c <= 0xC3 ? 0xFFU : 0xFFFFU};
  for (int c = 0xE0; c <= 0xEF; c++) {
    t[c] = {3, c == 0xE0 ? uint8_t{0xA0} : uint8_t{0x80}, c == 0xED ? uint8_t{0x9F} : uint8_t{0xBF},
            0xFFFF};
  }
  for (int c = 0xF0; c <= 0xF4; c++) {
    t[c] = {4, c == 0xF0 ? uint8_t{0x90} : uint8_t{0x80}, c == 0xF4 ? uint8_t{0x8F} : uint8_t{0xBF},
            0x10FFFF};
  }
  return t;
}();

Decoding scanUTF8(std::string_view s) {
  Decoding d;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    // Eight ASCII bytes at a time.
    if (n - i >= 8) {
      uint64_t w = 0;
      std::memcpy(&w, p + i, 8);
      if ((w & 0x8080808080808080ULL) == 0) {
        i += 8;
        d.length += 8;
        continue;
      }
    }
    const Lead& lead = kLeads[p[i]];
    bool ok = lead.length != 0 && n - i >= lead.length;
    if (ok && lead.length > 1) {
      ok = p[i + 1] >= lead.lo && p[i + 1] <= lead.hi;
      for (size_t k = 2; ok && k < lead.length; k++) ok = (p[i + k] & 0xC0) == 0x80;
    }
    if (!ok) {
      d.valid = false;
      return d;
    }
    d.widest = std::max(d.widest, lead.widest);
    d.length++;
    i += lead.length;
  }
  return d;
}

// Fills `out` with the code points of well-formed UTF-8 `s`.
template <typename C>
void decodeUTF8(std::string_view s, C* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    if (n - i >= kRun && isASCIIRun(p + i)) {
      for (size_t k = 0; k < kRun; k++) out[k] = p[i + k];
      out += kRun;
      i += kRun;
      continue;
    }
    const unsigned char c = p[i];
    if (c < 0x80) {
      *out++ = c;
      i++;
    } else if (c < 0xE0) {
      *out++ = static_cast<C>(((c & 0x1F) << 6) | (p[i + 1] & 0x3F));
      i += 2;
    } else if (c < 0xF0) {
      *out++ = static_cast<C>(((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
      i += 3;
    } else {
      *out++ = static_cast<C>(((c & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) |
                              ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F));
      i += 4;
    }
  }
}

// `out` as a str: decoded with errors="replace" when it is not UTF-8, else
// made at its width and filled directly (for a large one without the GIL).
py::object decoded(std::string_view out, bool release) {
  Decoding d;
  {
    std::optional<py::gil_scoped_release> unlocked;
    if (release) unlocked.emplace();
    d = scanUTF8(out);
  }
  if (!d.valid) {
    PyObject* o = PyUnicode_DecodeUTF8(out.data(), static_cast<Py_ssize_t>(out.size()), "replace");
    if (o == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(o);
  }
  PyObject* o = PyUnicode_New(static_cast<Py_ssize_t>(d.length), d.widest);
  if (o == nullptr) throw py::error_already_set();
  py::object str = py::reinterpret_steal<py::object>(o);
  void* data = PyUnicode_DATA(o);
  const int kind = PyUnicode_KIND(o);
  {
    std::optional<py::gil_scoped_release> unlocked;
    if (release) unlocked.emplace();
    adviseLargePages(data, d.length * static_cast<size_t>(kind));
    if (kind == PyUnicode_1BYTE_KIND) {
      decodeUTF8(out, static_cast<Py_UCS1*>(data));
    } else if (kind == PyUnicode_2BYTE_KIND) {
      decodeUTF8(out, static_cast<Py_UCS2*>(data));
    } else {
      decodeUTF8(out, static_cast<Py_UCS4*>(data));
    }
  }
  return str;
}

py::object output(const std::string& out, bool asBytes) {
  if (!asBytes) return decoded(out, out.size() >= kReleaseFrom);
  PyObject* o = PyBytes_FromStringAndSize(out.data(), static_cast<Py_ssize_t>(out.size()));
  if (o == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(o);
}

// The extension set of `gfm` and `extensions`: names as mdsafe --ext takes
// them, in an iterable of str or one comma-separated str.
mdsafe::Extensions extensionSet(bool gfm, py::handle extensions) {
  mdsafe::Extensions set = gfm ? mdsafe::kGitHub : mdsafe::kNoExtensions;
  if (extensions.is_none()) return set;
  std::string names;
  if (py::isinstance<py::str>(extensions)) {
    names = extensions.cast<std::string>();
  } else {
    for (py::handle name : py::iter(extensions)) {
      if (!names.empty()) names += ',';
      names += py::cast<std::string>(name);
    }
  }
  mdsafe::Extensions e = mdsafe::kNoExtensions;
  if (!mdsafe::parseExtensions(names, &e)) {
    throw py::value_error("unknown construct in extensions: '" + names +
                          "' (known: fenced-code, tables, strikethrough, autolinks, "
                          "task-lists, footnotes, gfm)");
  }
  return set | e;
}

// What converts one document, given its bytes and the options; `owned` when
// the bytes are a copy it may take over.
enum class Job { Render, Engine };

// Encodes a str that needs it (see Input), without the GIL when `release`.
void encode(Input& in, bool release) {
  bool encoded = true;
  if (release) {
    py::gil_scoped_release unlocked;
    encoded = in.encode();
  } else {
    encoded = in.encode();
  }
  if (!encoded) in.raise();
}

py::object convert(Job job, py::handle text, bool asBytes, const mdsafe::Options& options) {
  Input in(text);
  const bool release = in.large();
  encode(in, release);
  if (job == Job::Engine) {
    std::string out;
    {
      py::gil_scoped_release unlocked;
      out = mdsafe::markdownToHTML(in.bytes(), options);
    }
    return output(out, asBytes);
  }
  Output out(in.bytes().size());
  {
    py::gil_scoped_release unlocked;
    const auto write = [&out](std::string_view piece) { out.write(piece); };
    if (std::string* owned = in.owned()) {
      mdsafe::renderTo(std::move(*owned), write, options);
    } else {
      mdsafe::renderTo(in.bytes(), write, options);
    }
    in.drop();
  }
  if (asBytes) return out.bytes();
  return decoded(out.view(), release);
}

// Defines NAME(text, *, normalize_newlines=False, strip_bom=False,
// valid_utf8=False, gfm=False, extensions=None, threads=1, footnote_prefix='')
// for `job`.
void defConversion(py::module_& m, const char* name, Job job, bool asBytes, const char* doc) {
  m.def(
      name,
      [job, asBytes](py::handle text, bool normalizeNewlines, bool stripBOM, bool validUTF8,
                     bool gfm, py::handle extensions, unsigned threads,
                     const std::string& footnotePrefix) {
        mdsafe::Options o;
        o.normalizeNewlines = normalizeNewlines;
        o.stripBOM = stripBOM;
        o.validUTF8 = validUTF8;
        o.extensions = extensionSet(gfm, extensions);
        o.threads = threads;
        o.footnotePrefix = footnotePrefix;
        return convert(job, text, asBytes, o);
      },
      py::arg("text"), py::kw_only(), py::arg("normalize_newlines") = false,
      py::arg("strip_bom") = false, py::arg("valid_utf8") = false, py::arg("gfm") = false,
      py::arg("extensions") = py::none(), py::arg("threads") = 1U,
      py::arg("footnote_prefix") = std::string(), doc);
}

void defSanitize(py::module_& m, const char* name, bool asBytes, const char* doc) {
  m.def(
      name,
      [asBytes](py::handle html, bool gfm) {
        Input in(html);
        encode(in, in.large());
        std::string out;
        {
          py::gil_scoped_release release;
          out = mdsafe::sanitizeHTML(in.bytes(), gfm ? mdsafe::kGitHub : mdsafe::kNoExtensions);
        }
        return output(out, asBytes);
      },
      py::arg("html"), py::kw_only(), py::arg("gfm") = false, doc);
}

#define MDSAFE_CONVERSION_SIGNATURE(name)                                                   \
  name "(text, *, normalize_newlines=False, strip_bom=False, valid_utf8=False, gfm=False, " \
       "extensions=None, threads=1, footnote_prefix='')\n--\n\n"

constexpr char kOptions[] =
    "\n\ntext is a str or any bytes-like object (bytes, bytearray, memoryview...).\n"
    "normalize_newlines turns CR LF and lone CR into LF first, strip_bom drops a\n"
    "leading UTF-8 byte-order mark, valid_utf8 replaces invalid UTF-8 and NUL\n"
    "bytes with U+FFFD: turn on all three for text from web forms. gfm=True\n"
    "recognises the GitHub-style constructs; extensions names some of them\n"
    "(an iterable of str, or one comma-separated str, of fenced-code, tables,\n"
    "strikethrough, autolinks, task-lists, footnotes). threads is the most\n"
    "threads one conversion may use; 0 means as many as the CPUs the process\n"
    "may run on. footnote_prefix goes before every footnote id. Every thread\n"
    "setting gives the same output.";

std::string docWith(const char* signatureAndSummary) {
  return std::string(signatureAndSummary) + kOptions;
}

}  // namespace

PYBIND11_MODULE(mdsafe, m) {
  py::options options;
  options.disable_function_signatures();
  m.doc() =
      "Markdown to an HTML fragment that is safe to embed in a web page.\n\n"
      "Every function takes str or a bytes-like object (any bytes: input that is\n"
      "not UTF-8 is accepted). The plain functions return str, where such bytes\n"
      "come back as U+FFFD; the *_bytes functions return bytes, byte for byte.\n"
      "The GIL is released while a document converts, so threads convert in\n"
      "parallel.";
  m.attr("__version__") = mdsafe::version();

  static const std::string render = docWith(MDSAFE_CONVERSION_SIGNATURE(
      "render") "The whole filter: Markdown in, the HTML fragment under the user-content\n"
                "policy out; by default exactly what the handler program writes, less its\n"
                "final newline.");
  static const std::string renderBytes =
      docWith(MDSAFE_CONVERSION_SIGNATURE("render_bytes") "render() with the output as bytes.");
  static const std::string engine = docWith(MDSAFE_CONVERSION_SIGNATURE(
      "markdown_to_html") "The Markdown engine alone. Its HTML is NOT safe to embed.");
  static const std::string engineBytes = docWith(MDSAFE_CONVERSION_SIGNATURE(
      "markdown_to_html_bytes") "markdown_to_html() with "
                                "the output as bytes.");
  defConversion(m, "render", Job::Render, false, render.c_str());
  defConversion(m, "render_bytes", Job::Render, true, renderBytes.c_str());
  defConversion(m, "markdown_to_html", Job::Engine, false, engine.c_str());
  defConversion(m, "markdown_to_html_bytes", Job::Engine, true, engineBytes.c_str());
  defSanitize(m, "sanitize_html", false,
              "sanitize_html(html, *, gfm=False)\n--\n\n"
              "The sanitizer alone: HTML reduced to what the user-content policy allows\n"
              "(with gfm=True, the GitHub-style profile's policy).");
  defSanitize(m, "sanitize_html_bytes", true,
              "sanitize_html_bytes(html, *, gfm=False)\n--\n\n"
              "sanitize_html() with the output as bytes.");
}
