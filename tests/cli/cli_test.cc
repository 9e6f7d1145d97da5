// SPDX-License-Identifier: MIT
// The mdsafe command as a process: its output against the three build-tree
// programs on the same input, its messages and exit statuses, and that -o
// replaces its file whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "mdsafe/mdsafe.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;
using testproc::run;

// Reads in binary so that the tests compare exact bytes. A file that can't be opened gives an
// empty string rather than an error, so a missing output file shows up as a mismatch with the
// expected text.
std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Truncates a file that is already there. The temporary stream is closed at the end of the
// statement, so the data has left its buffer before a test starts the command. A failed write is
// not reported here.
void writeFile(const fs::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary) << data;
}

// Every test gets a scratch folder holding a.md, b.md and an empty folder
// dir/.
class Cli : public testing::Test {
 protected:
  // mkdtemp overwrites the X's in place, which is why the template is a mutable string and `dir`
  // is taken from it only afterwards. The sizes matter to the --max-input cases: a.md is 13 bytes,
  // so a limit of 13 accepts it and 12 refuses it, while b.md is 41 bytes and exceeds 20.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "mdsafe-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    writeFile(dir / "a.md", "# Title\n\n- a\n");
    writeFile(dir / "b.md", "- b\n\n<script>x</script>[l](javascript:x)\n");
    fs::create_directory(dir / "dir");
  }
  void TearDown() override { fs::remove_all(dir); }

  // `args` with "@" standing for the folder and a slash.
  std::vector<std::string> expand(std::vector<std::string> args) const {
    // Replaces only the first "@" of an argument, wherever it stands, so "--output=@out.html"
    // works as well as "@a.md". Arguments without one pass unchanged, which keeps "-" and
    // "/dev/full" as they are.
    for (auto& a : args) {
      if (size_t at = a.find('@'); at != std::string::npos) a.replace(at, 1, dir.string() + "/");
    }
    return args;
  }
  testproc::Result mdsafe(std::vector<std::string> args, const std::string& in = "",
                          testproc::Setup setup = {}) const {
    return run(MDSAFE_CLI, expand(args), in, setup);
  }
  // The files of the folder other than the three it started with.
  std::vector<std::string> newFiles() const {
    // Gives bare names, not paths, in whatever order the directory yields them, so callers compare
    // against at most one name. A temporary file left behind by the command would be listed too.
    // The inside of dir/ is not searched.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string n = e.path().filename().string();
      if (n != "a.md" && n != "b.md" && n != "dir") names.push_back(n);
    }
    return names;
  }

  fs::path dir;
};

TEST_F(Cli, WritesWhatTheBuildTreeProgramsWrite) {
  // These must stay byte for byte what SetUp writes to a.md and b.md: the command reads the files,
  // while the reference program gets these strings on standard input. Several inputs are expected
  // to act like their plain concatenation, such as a + "stdin\n" + b.
  const std::string a = "# Title\n\n- a\n", b = "- b\n\n<script>x</script>[l](javascript:x)\n";
  // Large enough for the route on several threads.
  std::string big;
  while (big.size() < (size_t{3} << 20)) big += "# h\n\n- *a* <b onclick=x>b</b>\n\n    code\n\n";
  const struct {
    std::vector<std::string> args;
    std::string in;
    const char* program;  // the build-tree program that gives the same bytes
    std::string programIn;
  } kCases[] = {
      {{}, "Hello *world*", MDSAFE_HANDLER, "Hello *world*"},
      {{}, "", MDSAFE_HANDLER, ""},
      {{"-"}, std::string("a\0b\xff", 4), MDSAFE_HANDLER, std::string("a\0b\xff", 4)},
      {{"@a.md"}, "", MDSAFE_HANDLER, a},
      {{"@a.md", "@b.md"}, "", MDSAFE_HANDLER, a + b},
      {{"@a.md", "-", "@b.md"}, "stdin\n", MDSAFE_HANDLER, a + "stdin\n" + b},
      {{"--engine", "@b.md"}, "", MDSAFE_ENGINE, b},
      {{"--sanitize"},
       "<p onclick=x>hi<script>x</script>",
       MDSAFE_SANITIZER,
       "<p onclick=x>hi<script>x</script>"},
      {{"--max-input", "13", "@a.md"}, "", MDSAFE_HANDLER, a},  // exactly the limit
      {{"--max-input=1K", "@a.md"}, "", MDSAFE_HANDLER, a},
      {{"-o", "-", "@a.md"}, "", MDSAFE_HANDLER, a},
      // Every thread count gives the same bytes.
      {{"--threads=1", "@a.md"}, "", MDSAFE_HANDLER, a},
      {{"--threads", "0", "@a.md"}, "", MDSAFE_HANDLER, a},
      {{"--threads=5", "-"}, big, MDSAFE_HANDLER, big},
      {{"--threads=1", "-"}, big, MDSAFE_HANDLER, big},
  };
  // The expected bytes come from running the reference program on the spot, not from stored text,
  // so a change made to both programs alike passes here. Standard error must be empty as well, so
  // a warning on a successful run fails the test.
  for (const auto& c : kCases) {
    std::string what = testing::PrintToString(c.args);
    testproc::Result r = mdsafe(c.args, c.in);
    testproc::Result want = run(c.program, {}, c.programIn);
    EXPECT_EQ(r.status, 0) << what << r.err;
    EXPECT_EQ(r.err, "") << what;
    EXPECT_EQ(r.out, want.out) << what;
  }
}

TEST_F(Cli, NormalizesNewlinesOnlyWhenAsked) {
  // The sanitizer writes the carriage returns that the engine keeps as "\n".
  EXPECT_EQ(mdsafe({}, "a\r\n===\r\n").out, "<p>a\n===\n</p>\n\n");
  // Without the option the line is "===\r", which the engine does not take as a heading underline,
  // hence the paragraph above. Turned into "\n" before parsing, the same input becomes an h1.
  EXPECT_EQ(mdsafe({"--normalize-newlines"}, "a\r\n===\r\n").out, "<h1>a</h1>\n\n");
  // The engine alone keeps the "\r", so the two spaces before it do not end the line and no hard
  // break forms. Once the newline is normalised they do, and <br> appears.
  EXPECT_EQ(mdsafe({"--engine"}, "a  \r\nb").out, "<p>a  \r\nb</p>\n");
  EXPECT_EQ(mdsafe({"--engine", "--normalize-newlines"}, "a  \r\nb").out, "<p>a<br>\nb</p>\n");
}

TEST_F(Cli, PreparesWebFormTextOnlyWhenAsked) {
  // One input with two separate defects: a byte-order mark that hides the "#" from the heading
  // rule, and a stray 0xFF. Each option must repair its own and leave the other: --strip-bom gives
  // the h1 but keeps 0xFF, while --valid-utf8 writes U+FFFD (EF BF BD) but keeps the mark and so
  // the paragraph.
  const std::string in = "\xEF\xBB\xBF# x\xFF";
  EXPECT_EQ(mdsafe({}, in).out, "<p>" + in + "</p>\n\n");
  EXPECT_EQ(mdsafe({"--strip-bom"}, in).out, "<h1>x\xFF</h1>\n\n");
  EXPECT_EQ(mdsafe({"--valid-utf8"}, in).out, "<p>\xEF\xBB\xBF# x\xEF\xBF\xBD</p>\n\n");
  EXPECT_EQ(mdsafe({"--engine", "--strip-bom", "--valid-utf8"}, in).out,
            "<h1>x\xEF\xBF\xBD</h1>\n");
}

// Out of memory, whichever thread meets it, the command says so, exits 1
// and leaves no output file. The sanitizers reserve more address space
// than the cap allows, so their builds skip this.
TEST_F(Cli, OutOfMemoryFailsWithoutLeavingAFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address-space cap under a sanitizer";
#endif
  std::string big;
  while (big.size() < (size_t{48} << 20)) big += "[a](http://b) *c* ";
  // At least 48 MiB, or 50331648 bytes. That is already more than the 40000000-byte cap of the
  // one-thread run, while under the 200000000-byte cap of the other run the input by itself still
  // fits.
  writeFile(dir / "big.md", big);
  // On one thread the HTML is never held whole, and the command needs
  // little more than the input and the tree: its cap is lower.
  const std::pair<const char*, const char*> kRuns[] = {{"--threads=1", "--as=40000000"},
                                                       {"--threads=4", "--as=200000000"}};
  for (const auto& [threads, cap] : kRuns) {
    // prlimit sets the cap and then executes the command in its own place, so the status and
    // messages seen here are the command's. This goes through run directly, so the arguments have
    // to be expanded by hand.
    testproc::Result r =
        run("/usr/bin/prlimit", expand({cap, MDSAFE_CLI, threads, "-o", "@out.html", "@big.md"}));
    EXPECT_EQ(r.status, 1) << threads;
    EXPECT_EQ(r.err, "mdsafe: out of memory\n") << threads;
    EXPECT_EQ(newFiles(), std::vector<std::string>{"big.md"}) << threads;
  }
}

// The handler, out of memory, stops with status 1 and says why, instead of
// dying of a signal with the C++ runtime's message.
TEST_F(Cli, HandlerOutOfMemoryExitsWithOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address-space cap under a sanitizer";
#endif
  std::string big;
  while (big.size() < (size_t{48} << 20)) big += "[a](http://b) *c* ";
  testproc::Result r = run("/usr/bin/prlimit", {"--as=200000000", MDSAFE_HANDLER}, big);
  EXPECT_EQ(r.status, 1);
  // The whole of standard error is compared, so an extra line from the C++ runtime would fail the
  // test even if the status were 1.
  EXPECT_EQ(r.err, "mdsafe-handler: out of memory\n");
}

TEST_F(Cli, HelpAndVersion) {
  testproc::Result help = mdsafe({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: mdsafe [OPTIONS] [FILE...]\n")) << help.out;
  // The last entry is not an option but a phrase that the help text must contain.
  for (const char* option : {"--max-input", "--threads", "--gfm", "--ext", "--strip-bom",
                             "--valid-utf8", "memory ran"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(mdsafe({"-h"}).out, help.out);
  testproc::Result version = mdsafe({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("mdsafe ") + MDSAFE_VERSION_STRING + "\n");
}

TEST_F(Cli, ReportsFailuresWithTheFileAndTheReason) {
  // Status 1 is for a run that fails on its files or limits, and status 2 for a command line that
  // is refused. The count 99999999999999999999 is beyond the 64-bit maximum of
  // 18446744073709551615 and must be refused, not wrapped to a smaller limit.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;  // the first line of standard error, "@" standing for the folder
  } kCases[] = {
      {{"@missing.md"}, 1, "mdsafe: @missing.md: No such file or directory"},
      {{"@a.md", "@missing.md"}, 1, "mdsafe: @missing.md: No such file or directory"},
      {{"@dir"}, 1, "mdsafe: @dir: Is a directory"},
      // Opens, then fails to read.
      {{"/proc/self/mem"}, 1, "mdsafe: /proc/self/mem: Input/output error"},
      {{"--max-input", "12", "@a.md"},
       1,
       "mdsafe: @a.md: the input is larger than --max-input (12 bytes)"},
      {{"--max-input=20", "@a.md", "@b.md"},
       1,
       "mdsafe: @b.md: the input is larger than --max-input (20 bytes)"},
      {{"-o", "@nodir/out.html", "@a.md"}, 1, "mdsafe: @nodir/out.html: No such file or directory"},
      {{"-o", "@dir", "@a.md"}, 1, "mdsafe: @dir: Is a directory"},
      {{"-o", "/dev/full", "@a.md"}, 1, "mdsafe: /dev/full: No space left on device"},
      {{"--bogus"}, 2, "mdsafe: unknown option '--bogus'"},
      {{"-x"}, 2, "mdsafe: unknown option '-x'"},
      {{"--help=yes"}, 2, "mdsafe: --help takes no value"},
      {{"-o"}, 2, "mdsafe: -o needs a value"},
      {{"--output="}, 2, "mdsafe: --output needs a file name"},
      {{"--max-input"}, 2, "mdsafe: --max-input needs a value"},
      {{"--max-input", "ten"}, 2, "mdsafe: --max-input: not a byte count: 'ten'"},
      {{"--max-input", "1T"}, 2, "mdsafe: --max-input: not a byte count: '1T'"},
      {{"--max-input", "99999999999999999999"},
       2,
       "mdsafe: --max-input: not a byte count: '99999999999999999999'"},
      {{"--engine", "--sanitize"}, 2, "mdsafe: --engine and --sanitize do not go together"},
      {{"--sanitize", "--normalize-newlines"},
       2,
       "mdsafe: --normalize-newlines is for Markdown input, not with --sanitize"},
      {{"--sanitize", "--valid-utf8"},
       2,
       "mdsafe: --valid-utf8 is for Markdown input, not with --sanitize"},
      {{"--threads"}, 2, "mdsafe: --threads needs a value"},
      {{"--threads=-1"}, 2, "mdsafe: --threads: not a number: '-1'"},
      {{"--threads=2K"}, 2, "mdsafe: --threads: not a number: '2K'"},
      {{"--ext=tables,bogus"}, 2, "mdsafe: --ext: unknown construct in 'tables,bogus'"},
      {{"--gfm=yes"}, 2, "mdsafe: --gfm takes no value"},
  };
  for (const auto& c : kCases) {
    std::string what = testing::PrintToString(c.args);
    testproc::Result r = mdsafe(c.args, "x");
    std::string want = c.err;
    if (size_t at = want.find('@'); at != std::string::npos) {
      want.replace(at, 1, dir.string() + "/");
    }
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.out, "") << what;
    // Only the first line is compared, because usage errors add the hint checked below. If there
    // is no newline, find returns npos and substr takes the whole text.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), want) << what;
    if (c.status == 2) {
      EXPECT_NE(r.err.find("Try 'mdsafe --help'."), std::string::npos) << what;
    }
    // Checked for every case, so a failing -o must not leave a partial or temporary file in the
    // scratch folder.
    EXPECT_EQ(newFiles(), std::vector<std::string>{}) << what;
  }
}

TEST_F(Cli, ReportsAFileItMayNotRead) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  // Removing the file in TearDown still works, since deletion depends on the permissions of the
  // folder and not of the file.
  fs::permissions(dir / "a.md", fs::perms::none);
  testproc::Result r = mdsafe({"@a.md"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mdsafe: " + (dir / "a.md").string() + ": Permission denied\n");
}

TEST_F(Cli, ReportsAFullStandardOutput) {
  // /dev/full opens normally and fails each write with ENOSPC, so the error can only come from
  // writing the output, not from opening it.
  testproc::Result r = mdsafe({"@a.md"}, "", {.stdoutPath = "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mdsafe: standard output: No space left on device\n");
}

TEST_F(Cli, DashDashEndsTheOptions) {
  writeFile(dir / "-x.md", "*dash*");
  testproc::Result r = mdsafe({"--", "@-x.md"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "<p><em>dash</em></p>\n\n");
}

TEST_F(Cli, OutputFileIsWrittenWhole) {
  // The umask belongs to the whole process and is inherited by the command, so it is fixed here
  // and put back at the end. With 022 a new file gets 0666 less 022, which is 0644.
  mode_t mask = umask(022);
  testproc::Result r = mdsafe({"-o", "@out.html", "@a.md"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readFile(dir / "out.html"), mdsafe({"@a.md"}).out);
  EXPECT_EQ(newFiles(), std::vector<std::string>{"out.html"});
  // A new file gets 0666 less the umask (022 here).
  EXPECT_EQ(fs::status(dir / "out.html").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);

  // Replacing it keeps its permissions.
  fs::permissions(dir / "out.html", fs::perms::owner_read | fs::perms::owner_write);
  // The file is now 0600, different from the 0644 a new file would get, so the check below can
  // tell kept permissions from fresh ones.
  r = mdsafe({"--output=@out.html", "@b.md"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir / "out.html"), mdsafe({"@b.md"}).out);
  EXPECT_EQ(fs::status(dir / "out.html").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  // A relative name lands in the working directory.
  fs::path cwd = fs::current_path();
  // The command inherits this working directory, and both names are relative to it. It is restored
  // straight after the run, before any check, because it is shared by the whole test process.
  fs::current_path(dir);
  r = mdsafe({"-orel.html", "a.md"});
  fs::current_path(cwd);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir / "rel.html"), mdsafe({"@a.md"}).out);
  umask(mask);
}

TEST_F(Cli, FailedRunLeavesTheOutputFileAsItWas) {
  const std::string old = "old contents\n";
  // 200000 bytes exceed both the 100-byte input limit and the 4096-byte file size limit, so the
  // one file serves two cases. In the second, reading succeeds and the failure comes only while
  // writing.
  std::string big(200000, 'x');
  writeFile(dir / "big.md", big);
  const struct {
    const char* name;
    std::vector<std::string> args;
    testproc::Setup setup;
    std::string err;
  } kCases[] = {
      {"missing input", {"-o", "@out.html", "@a.md", "@missing.md"}, {}, "No such file"},
      {"over --max-input", {"-o", "@out.html", "--max-input", "100", "@big.md"}, {}, "--max-input"},
      // The disk fills up half-way through the write.
      {"write error", {"-o", "@out.html", "@big.md"}, {.fileSizeLimit = 4096}, "File too large"},
  };
  for (const auto& c : kCases) {
    // Every case starts from the same old contents, so a truncated, partly written or deleted file
    // all differ from `old` afterwards.
    writeFile(dir / "out.html", old);
    testproc::Result r = mdsafe(c.args, "", c.setup);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(readFile(dir / "out.html"), old) << c.name;
    std::vector<std::string> left = newFiles();
    // The input made by this test is not a leftover. What remains must be out.html alone, with no
    // temporary file beside it.
    std::erase(left, "big.md");
    EXPECT_EQ(left, std::vector<std::string>{"out.html"}) << c.name;
    fs::remove(dir / "out.html");
  }
  // With no file there before, none is made.
  EXPECT_EQ(mdsafe({"-o", "@out.html", "@missing.md"}).status, 1);
  // The loop removed out.html after its last case, so finding it here would mean that the failed
  // run had created it.
  EXPECT_FALSE(fs::exists(dir / "out.html"));
}

TEST_F(Cli, OutputToADeviceWritesInPlace) {
  // Replacing the target by renaming a new file over it would turn the device into a regular file
  // where permissions allow. The stat below checks that /dev/null is still a character device.
  testproc::Result r = mdsafe({"-o", "/dev/null", "@a.md"});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
