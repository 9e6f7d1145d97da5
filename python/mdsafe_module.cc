// SPDX-License-Identifier: MIT
// The Python module mdsafe over the public C++ interface: str or bytes in,
// str out, the GIL released while a document converts. Output bytes that
// are not UTF-8 (they come only from such input bytes) are decoded with
// errors="replace", one U+FFFD per bad sequence, so a call never fails on
// them.
#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

#include "mdsafe/mdsafe.h"

namespace py = pybind11;

namespace {

// The bytes of a bytes object or the UTF-8 form of a str, viewed in place:
// both are immutable and the caller's reference keeps them alive for the
// call, also while the GIL is released.
std::string_view inputBytes(py::handle text) {
  if (PyBytes_Check(text.ptr())) {
    return {PyBytes_AS_STRING(text.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(text.ptr()))};
  }
  if (PyUnicode_Check(text.ptr())) {
    Py_ssize_t n = 0;
    const char* p = PyUnicode_AsUTF8AndSize(text.ptr(), &n);  // a str with lone surrogates fails
    if (p == nullptr) throw py::error_already_set();
    return {p, static_cast<size_t>(n)};
  }
  throw py::type_error("expected str or bytes, not " +
                       std::string(py::str(py::type::handle_of(text).attr("__name__"))));
}

py::str outputStr(const std::string& html) {
  PyObject* s = PyUnicode_DecodeUTF8(html.data(), static_cast<Py_ssize_t>(html.size()), "replace");
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// Runs `convert` on the input's bytes without the GIL.
template <typename F>
py::str convertReleased(py::handle text, F convert) {
  std::string_view in = inputBytes(text);
  std::string out;
  {
    py::gil_scoped_release release;
    out = convert(in);
  }
  return outputStr(out);
}

// Defines `name(text, *, normalize_newlines=False) -> str` over Convert.
template <std::string (*Convert)(std::string_view, const mdsafe::Options&)>
void defConversion(py::module_& m, const char* name, const char* doc) {
  m.def(
      name,
      [](py::handle text, bool normalizeNewlines) {
        mdsafe::Options o;
        o.normalizeNewlines = normalizeNewlines;
        return convertReleased(text, [&o](std::string_view in) { return Convert(in, o); });
      },
      py::arg("text"), py::kw_only(), py::arg("normalize_newlines") = false, doc);
}

}  // namespace

PYBIND11_MODULE(mdsafe, m) {
  m.doc() =
      "Markdown to an HTML fragment that is safe to embed in a web page.\n\n"
      "Every function takes str or bytes (any bytes: input that is not UTF-8 is\n"
      "accepted, and such bytes come back as U+FFFD) and returns str. The GIL is\n"
      "released while a document converts, so threads convert in parallel.";
  m.attr("__version__") = mdsafe::version();

  defConversion<mdsafe::render>(
      m, "render",
      "The whole filter: Markdown in, the HTML fragment under the user-content\n"
      "policy out; by default exactly what the handler program writes, less its\n"
      "final newline. normalize_newlines=True turns CR LF and lone CR into LF\n"
      "first, as text posted by web forms needs.");
  defConversion<mdsafe::markdownToHTML>(
      m, "markdown_to_html", "The Markdown engine alone. Its HTML is NOT safe to embed.");
  m.def(
      "sanitize_html",
      [](py::handle html) {
        return convertReleased(html, [](std::string_view in) { return mdsafe::sanitizeHTML(in); });
      },
      py::arg("html"), "The sanitizer alone: HTML reduced to what the user-content policy allows.");
}
