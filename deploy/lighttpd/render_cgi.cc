// SPDX-License-Identifier: MIT
// The CGI program behind lighttpd's /render: runs mdsafe-handler (found on
// PATH; or `mdsafe --gfm` when MDSAFE_PROFILE is "gfm", for the GitHub-style
// profile) with the request body on its standard input, holds its whole output,
// and only once the handler has exited with status 0 writes the headers and
// that output. A handler that fails in any way (killed by a signal, a
// nonzero status, not found) gets a 500 answer and nothing of its output, so
// a partial body never goes out as a success.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace {

constexpr std::string_view kOkHead =
    "Content-Type: text/html; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\n\r\n";
constexpr std::string_view kFailHead =
    "Status: 500 Internal Server Error\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "X-Content-Type-Options: nosniff\r\n\r\n";
constexpr std::string_view kFailBody = "The Markdown could not be rendered.\n";

// The output of one handler run, held whole before anything is sent.
struct Buffer {
  char* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;
};

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads `fd` to its end into `out`. Returns false when memory runs out or a
// read fails: the output is then incomplete.
bool readAll(int fd, Buffer& out) {
  for (;;) {
    if (out.capacity - out.size < 4096) {
      size_t grown = out.capacity < 65536 ? 65536 : out.capacity * 2;
      char* p = static_cast<char*>(std::realloc(out.data, grown));
      if (p == nullptr) return false;
      out.data = p;
      out.capacity = grown;
    }
    ssize_t n = read(fd, out.data + out.size, out.capacity - out.size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.size += static_cast<size_t>(n);
  }
}

// The program that renders, for the error log.
const char* program = "mdsafe-handler";

int answerFailure(const char* why, int detail) {
  // Standard error goes to the server's error log.
  std::fprintf(stderr, "render.cgi: %s %s %d\n", program, why, detail);
  (void)writeAll(STDOUT_FILENO, kFailHead);
  (void)writeAll(STDOUT_FILENO, kFailBody);
  return 0;
}

}  // namespace

int main() {
  // The client may go away before the answer: a write error, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return answerFailure("could not start: pipe error", errno);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  // The profile the server was set up for: the default (exactly the
  // handler's bytes) or the GitHub-style one. Any other value is a
  // configuration fault, answered with 500 rather than a guess.
  char handler[] = "mdsafe-handler";
  char command[] = "mdsafe";
  char gfm[] = "--gfm";
  char* defaultArgv[] = {handler, nullptr};
  char* gfmArgv[] = {command, gfm, nullptr};
  char** argv = defaultArgv;
  const char* profile = std::getenv("MDSAFE_PROFILE");
  const std::string_view chosen = profile == nullptr ? "" : profile;
  if (chosen == "gfm") {
    argv = gfmArgv;
    program = "mdsafe --gfm";
  } else if (!chosen.empty() && chosen != "default") {
    posix_spawn_file_actions_destroy(&actions);
    return answerFailure("not started: MDSAFE_PROFILE is neither default nor gfm, length",
                         static_cast<int>(chosen.size()));
  }
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) return answerFailure("could not start: error", spawned);

  Buffer body;
  bool complete = readAll(pipeFds[0], body);
  if (!complete) kill(pid, SIGKILL);
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!complete) return answerFailure("output lost: out of memory or read error", errno);
  if (WIFSIGNALED(status)) return answerFailure("killed by signal", WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return answerFailure("exited with status", WEXITSTATUS(status));

  if (writeAll(STDOUT_FILENO, kOkHead))
    (void)writeAll(STDOUT_FILENO, std::string_view(body.data, body.size));
  std::free(body.data);
  return 0;
}
