// SPDX-License-Identifier: MIT
// The Python module mdsafe over the public C++ interface: str or any bytes
// buffer in, str or bytes out, the GIL released while a document converts.
// Output bytes that are not UTF-8 (they come only from such input bytes)
// are decoded with errors="replace" for a str, one U+FFFD per bad sequence,
// so a call never fails on them; the *_bytes calls return them as they are.
// Each function's docstring begins with its text signature, which
// inspect.signature reads.
#include <pybind11/pybind11.h>

#include <string>
#include <string_view>
#include <utility>

#include "mdsafe/mdsafe.h"

namespace py = pybind11;

namespace {

// The input of one call: the bytes of a bytes object or the UTF-8 form of a
// str viewed in place (both immutable, and the caller's reference keeps them
// alive for the call, also while the GIL is released); the bytes of a
// read-only buffer viewed in place; those of a writable one (a bytearray)
// copied, since another thread may change them while the GIL is released.
class Input {
 public:
  explicit Input(py::handle text) {
    PyObject* o = text.ptr();
    if (PyBytes_Check(o)) {
      bytes_ = {PyBytes_AS_STRING(o), static_cast<size_t>(PyBytes_GET_SIZE(o))};
    } else if (PyUnicode_Check(o)) {
      Py_ssize_t n = 0;
      const char* p = PyUnicode_AsUTF8AndSize(o, &n);  // a str with lone surrogates fails
      if (p == nullptr) throw py::error_already_set();
      bytes_ = {p, static_cast<size_t>(n)};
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

  std::string_view bytes() const { return bytes_; }
  // Taking the copy over lets its memory go once converted.
  std::string* owned() { return copy_.empty() ? nullptr : &copy_; }

 private:
  std::string_view bytes_;
  Py_buffer buffer_{};
  bool held_ = false;
  std::string copy_;
};

py::object output(const std::string& out, bool asBytes) {
  PyObject* o =
      asBytes ? PyBytes_FromStringAndSize(out.data(), static_cast<Py_ssize_t>(out.size()))
              : PyUnicode_DecodeUTF8(out.data(), static_cast<Py_ssize_t>(out.size()), "replace");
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

py::object convert(Job job, py::handle text, bool asBytes, const mdsafe::Options& options) {
  Input in(text);
  std::string out;
  {
    py::gil_scoped_release release;
    if (job == Job::Engine) {
      out = mdsafe::markdownToHTML(in.bytes(), options);
    } else if (std::string* owned = in.owned()) {
      mdsafe::renderTo(
          std::move(*owned), [&out](std::string_view p) { out += p; }, options);
    } else {
      out = mdsafe::render(in.bytes(), options);
    }
  }
  return output(out, asBytes);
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
