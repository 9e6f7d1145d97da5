// The request handler: Markdown on standard input, a safe HTML fragment and
// one newline on standard output, exit status 0 whatever happens.
#include <csignal>
#include <string>
#include <unistd.h>

#include "markdown/markdown.h"
#include "platform/io.h"
#include "sanitizer/policies.h"

int main() {
  // A closed output pipe must not end the process with a signal: write
  // errors are ignored and the exit status stays 0.
  std::signal(SIGPIPE, SIG_IGN);

  std::string input = platform::readAll(STDIN_FILENO);
  std::string html = md::Run(input, {md::WithNoExtensions()});
  std::string out = sanitizer::UGCPolicy().SanitizeBytes(html);
  out.push_back('\n');
  (void)platform::writeAll(STDOUT_FILENO, out);
  return 0;
}
