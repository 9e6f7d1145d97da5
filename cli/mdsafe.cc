// SPDX-License-Identifier: MIT
// mdsafe: the filter as a command. Reads the named files (or standard input)
// as one document and writes the safe HTML to standard output as it is made,
// or to the file of -o through a temporary file renamed over it once all is
// written, so a failure (running out of memory included) never leaves a
// partial output file. Uses the public interface only.
#include "mdsafe/mdsafe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "read_all.h"

namespace {

constexpr int kFailed = 1;    // an input could not be read, the output written, or memory ran out
constexpr int kBadUsage = 2;  // the command line is wrong

constexpr char kUsage[] = "Usage: mdsafe [OPTIONS] [FILE...]\n";
constexpr char kHelp[] =
    "Converts Markdown into an HTML fragment that is safe to embed in a web page.\n"
    "Reads the FILEs in order as one document (standard input when there is none,\n"
    "or for -) and writes the HTML and one newline, the bytes mdsafe-handler writes.\n"
    "\n"
    "  -o, --output=FILE       write to FILE, replaced only once all is written\n"
    "      --engine            write the Markdown engine's HTML, not sanitized (unsafe)\n"
    "      --sanitize          read HTML and write it under the user-content policy\n"
    "      --gfm               recognise the GitHub-style constructs (all of --ext)\n"
    "      --ext=LIST          recognise some of them: a comma-separated list of\n"
    "                          fenced-code, tables, strikethrough, autolinks,\n"
    "                          task-lists, footnotes\n"
    "      --footnote-prefix=P put P before every footnote id (fn-1, fnref-1)\n"
    "      --normalize-newlines  turn CR LF and lone CR into LF first\n"
    "      --strip-bom         drop a UTF-8 byte-order mark at the start\n"
    "      --valid-utf8        replace invalid UTF-8 and NUL bytes with U+FFFD first\n"
    "      --threads=N         use up to N threads for a large document; 0, the\n"
    "                          default, as many as the CPUs mdsafe may run on\n"
    "      --max-input=BYTES   refuse a larger input (suffixes K, M, G: powers of 1024)\n"
    "  -h, --help              print this help\n"
    "      --version           print the version\n"
    "\n"
    "Exit status: 0 when done, 1 when an input or the output failed or memory ran\n"
    "out, 2 on bad usage.\n";

enum class Mode { Render, Engine, Sanitize };

struct Args {
  Mode mode = Mode::Render;
  mdsafe::Options options = [] {
    mdsafe::Options o;
    o.threads = mdsafe::Options::kAllCPUs;
    return o;
  }();
  size_t maxInput = std::numeric_limits<size_t>::max();
  std::optional<std::string> output;  // none: standard output
  std::vector<std::string> files;
  bool help = false;
  bool version = false;
};

void complain(std::string_view what, int err) {
  std::fprintf(stderr, "mdsafe: %.*s: %s\n", static_cast<int>(what.size()), what.data(),
               std::strerror(err));
}

int badUsage(const std::string& message) {
  std::fprintf(stderr, "mdsafe: %s\n%sTry 'mdsafe --help'.\n", message.c_str(), kUsage);
  return kBadUsage;
}

// A byte count: digits and an optional K, M or G (powers of 1024).
std::optional<size_t> parseSize(std::string_view s) {
  size_t digits = 0, n = 0;
  for (; digits < s.size() && s[digits] >= '0' && s[digits] <= '9'; digits++) {
    size_t d = static_cast<size_t>(s[digits] - '0');
    if (n > (std::numeric_limits<size_t>::max() - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  if (digits == 0) return std::nullopt;
  std::string_view suffix = s.substr(digits);
  int shift = suffix == "" ? 0 : suffix == "K" ? 10 : suffix == "M" ? 20 : suffix == "G" ? 30 : -1;
  if (shift < 0 || n > (std::numeric_limits<size_t>::max() >> shift)) return std::nullopt;
  return n << shift;
}

// Parses the command line into `args`; returns 0, or the exit status of a
// usage error it has reported.
int parseArgs(int argc, char** argv, Args& args) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; i++) {
    std::string_view a = argv[i];
    if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
      args.files.emplace_back(a);
      continue;
    }
    // The value of an option that takes one: "--name=value", "-ovalue", or
    // the next argument.
    std::optional<std::string_view> inlineValue;
    std::string_view name = a;
    if (a.starts_with("--")) {
      if (size_t eq = a.find('='); eq != a.npos) {
        name = a.substr(0, eq);
        inlineValue = a.substr(eq + 1);
      }
    } else if (a.size() > 2) {
      name = a.substr(0, 2);
      inlineValue = a.substr(2);
    }
    bool takesValue = name == "-o" || name == "--output" || name == "--max-input" ||
                      name == "--ext" || name == "--threads" || name == "--footnote-prefix";
    if (inlineValue && !takesValue) {
      return badUsage(std::string(name) + " takes no value");
    }
    std::string_view value;
    if (takesValue) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return badUsage(std::string(name) + " needs a value");
      }
    }
    if (a == "--") {
      optionsEnded = true;
    } else if (name == "-o" || name == "--output") {
      if (value.empty()) return badUsage(std::string(name) + " needs a file name");
      args.output = value == "-" ? std::nullopt : std::optional<std::string>(value);
    } else if (name == "--max-input") {
      std::optional<size_t> n = parseSize(value);
      if (!n) return badUsage("--max-input: not a byte count: '" + std::string(value) + "'");
      args.maxInput = *n;
    } else if (name == "--engine" || name == "--sanitize") {
      Mode m = name == "--engine" ? Mode::Engine : Mode::Sanitize;
      if (args.mode != Mode::Render && args.mode != m) {
        return badUsage("--engine and --sanitize do not go together");
      }
      args.mode = m;
    } else if (name == "--threads") {
      std::optional<size_t> n = parseSize(value);
      if (!n || value.find_first_not_of("0123456789") != value.npos ||
          *n > std::numeric_limits<unsigned>::max()) {
        return badUsage("--threads: not a number: '" + std::string(value) + "'");
      }
      args.options.threads = static_cast<unsigned>(*n);
    } else if (name == "--gfm") {
      args.options.extensions |= mdsafe::kGitHub;
    } else if (name == "--ext") {
      mdsafe::Extensions e = mdsafe::kNoExtensions;
      if (!mdsafe::parseExtensions(value, &e)) {
        return badUsage("--ext: unknown construct in '" + std::string(value) + "'");
      }
      args.options.extensions |= e;
    } else if (name == "--footnote-prefix") {
      args.options.footnotePrefix = value;
    } else if (name == "--normalize-newlines") {
      args.options.normalizeNewlines = true;
    } else if (name == "--strip-bom") {
      args.options.stripBOM = true;
    } else if (name == "--valid-utf8") {
      args.options.validUTF8 = true;
    } else if (name == "-h" || name == "--help") {
      args.help = true;
    } else if (name == "--version") {
      args.version = true;
    } else {
      return badUsage("unknown option '" + std::string(a) + "'");
    }
  }
  if (args.mode == Mode::Sanitize) {
    const mdsafe::Options& o = args.options;
    for (auto [on, option] :
         {std::pair{o.normalizeNewlines, "--normalize-newlines"},
          std::pair{o.stripBOM, "--strip-bom"}, std::pair{o.validUTF8, "--valid-utf8"}}) {
      if (on) return badUsage(std::string(option) + " is for Markdown input, not with --sanitize");
    }
  }
  return 0;
}

// Reads every input into `doc`; returns 0 or the exit status of a failure it
// has reported.
int readInputs(const Args& args, std::string& doc) {
  std::vector<std::string> files = args.files;
  if (files.empty()) files.emplace_back("-");
  for (const std::string& f : files) {
    bool isStdin = f == "-";
    int fd = isStdin ? STDIN_FILENO : open(f.c_str(), O_RDONLY | O_CLOEXEC);
    std::string_view name = isStdin ? "standard input" : std::string_view(f);
    if (fd < 0) {
      complain(name, errno);
      return kFailed;
    }
    int err = programs::readAllInto(fd, doc, args.maxInput);
    if (!isStdin) close(fd);
    if (err != 0) {
      complain(name, err);
      return kFailed;
    }
    if (doc.size() > args.maxInput) {
      std::fprintf(stderr, "mdsafe: %.*s: the input is larger than --max-input (%zu bytes)\n",
                   static_cast<int>(name.size()), name.data(), args.maxInput);
      return kFailed;
    }
  }
  return 0;
}

// Writes all of `data` to `fd`; returns 0 or the errno of the failed write.
int writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// The temporary file being written, removed if memory runs out.
char* gTemporary = nullptr;

// Where the output goes as it is made: standard output; a file that exists
// and is not a regular file (a device, a pipe), written in place, since
// renaming over it would replace the device itself; or a new temporary file
// beside the named one, renamed over it by finish() once all is written
// and removed on any failure, so that the named file is left as it was.
// The first failure is kept and later pieces are dropped.
class Output {
 public:
  // Opens the output; 0 or the errno of the failed step.
  int open(const std::optional<std::string>& path) {
    if (!path) {
      fd_ = STDOUT_FILENO;
      return 0;
    }
    path_ = *path;
    struct stat st;
    const bool exists = stat(path_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return EISDIR;
    if (exists && !S_ISREG(st.st_mode)) {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      return fd_ < 0 ? errno : 0;
    }
    size_t slash = path_.rfind('/');
    std::string dir = slash == path_.npos ? "" : path_.substr(0, slash + 1);
    std::string base = slash == path_.npos ? path_ : path_.substr(slash + 1);
    temporary_ = dir + "." + base + ".XXXXXX";
    fd_ = mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
      temporary_.clear();
      return errno;
    }
    gTemporary = temporary_.data();
    // A replaced file keeps its permissions; a new one gets the usual 0666
    // less the umask, not mkstemp's 0600.
    mode_t mode = st.st_mode & 07777;
    if (!exists) {
      mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    if (fchmod(fd_, mode) != 0) err_ = errno;
    return 0;
  }
  void write(std::string_view piece) {
    if (err_ == 0) err_ = writeAll(fd_, piece);
  }
  // Ends the output; 0 or the errno of the first failure.
  int finish() {
    if (fd_ != STDOUT_FILENO) {
      if (err_ == 0 && !temporary_.empty() && fsync(fd_) != 0) err_ = errno;
      if (close(fd_) != 0 && err_ == 0) err_ = errno;
    }
    if (!temporary_.empty()) {
      if (err_ == 0 && rename(temporary_.c_str(), path_.c_str()) != 0) err_ = errno;
      if (err_ != 0) unlink(temporary_.c_str());
      gTemporary = nullptr;
    }
    return err_;
  }
  std::string_view name() const {
    return path_.empty() ? std::string_view("standard output") : std::string_view(path_);
  }

 private:
  int fd_ = -1;
  int err_ = 0;
  std::string path_;
  std::string temporary_;
};

// Memory ran out, on whichever thread: the temporary output file goes, and
// the process ends at once with the message (no exception is needed to
// reach main, and the library's threads have no way to report one).
void outOfMemory() {
  if (gTemporary != nullptr) unlink(gTemporary);
  constexpr std::string_view kMessage = "mdsafe: out of memory\n";
  (void)writeAll(STDERR_FILENO, kMessage);
  _exit(kFailed);
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit fails with EFBIG instead of killing the
  // process, so the temporary file is still removed.
  std::signal(SIGXFSZ, SIG_IGN);

  Args args;
  if (int status = parseArgs(argc, argv, args)) return status;
  if (args.help) {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  if (args.version) {
    std::printf("mdsafe %s\n", mdsafe::version());
    return 0;
  }

  std::set_new_handler(outOfMemory);
  std::string doc;
  if (int status = readInputs(args, doc)) return status;
  Output out;
  if (int err = out.open(args.output)) {
    complain(out.name(), err);
    return kFailed;
  }
  const auto write = [&out](std::string_view piece) { out.write(piece); };
  switch (args.mode) {
    case Mode::Render:
      mdsafe::renderTo(std::move(doc), write, args.options);
      out.write("\n");
      break;
    case Mode::Engine:
      out.write(mdsafe::markdownToHTML(doc, args.options));
      break;
    case Mode::Sanitize:
      out.write(mdsafe::sanitizeHTML(doc, args.options.extensions));
      break;
  }
  if (int err = out.finish()) {
    complain(out.name(), err);
    return kFailed;
  }
  return 0;
}
