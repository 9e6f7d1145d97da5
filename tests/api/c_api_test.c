/* SPDX-License-Identifier: MIT */
/* The C interface, compiled as C99: output and its length, NUL bytes, the
 * empty input, the newline option, the version, and NULL when memory runs
 * out. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mdsafe/mdsafe_c.h"

static int failures = 0;

static void check(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    failures++;
  }
}

/* Renders `len` bytes of `in` and compares with `want` (`want_len` bytes). */
static void expect_render(const char *in, size_t len, unsigned options, const char *want,
                          size_t want_len, const char *what) {
  size_t out_len = 12345;
  char *out = mdsafe_render(in, len, options, &out_len);
  check(out != NULL, what);
  if (out == NULL) return;
  check(out_len == want_len && memcmp(out, want, want_len) == 0, what);
  check(out[out_len] == '\0', what);
  mdsafe_free(out);
}

/* In a child whose address space is capped, a document whose output alone
 * (about 46 MB of HTML, held twice) needs more than the cap must come back as
 * NULL: the library's std::bad_alloc
 * never reaches C as an abort. The sanitizers reserve more address space
 * than any cap allows, so their builds skip this. */
static void expect_null_when_memory_runs_out(void) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  static const char unit[] = "[a](http://b) ";
  const size_t len = (size_t)16 << 20;
  int status = 0;
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit cap;
    size_t out_len = 1, i;
    char *in = malloc(len), *out;
    if (in == NULL) _exit(2);
    for (i = 0; i < len; i++) in[i] = unit[i % (sizeof unit - 1)];
    cap.rlim_cur = cap.rlim_max = (rlim_t)64 << 20;
    if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(2);
    out = mdsafe_render(in, len, 0, &out_len);
    _exit(out == NULL && out_len == 0 ? 0 : 1);
  }
  check(pid > 0 && waitpid(pid, &status, 0) == pid, "fork");
  check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "NULL when memory runs out");
#endif
}

int main(void) {
  static const char hello[] = "Hello *world*";
  static const char hello_html[] = "<p>Hello <em>world</em></p>\n";
  static const char nul_in[] = "a\0b";
  static const char nul_html[] = "<p>a\0b</p>\n";
  static const char crlf[] = "a\r\n===\r\n";
  static const char heading[] = "<h1>a</h1>\n";
  char *out;

  expect_render(hello, strlen(hello), 0, hello_html, strlen(hello_html), "plain document");
  expect_render(nul_in, sizeof nul_in - 1, 0, nul_html, sizeof nul_html - 1, "NUL byte kept");
  expect_render(NULL, 0, 0, "", 0, "NULL with length 0");
  expect_render(crlf, strlen(crlf), MDSAFE_NORMALIZE_NEWLINES, heading, strlen(heading),
                "CR LF normalised");

  out = mdsafe_render(crlf, strlen(crlf), 0, NULL);
  check(out != NULL && strstr(out, "<h1>") == NULL, "CR LF kept by default, out_len may be NULL");
  mdsafe_free(out);
  mdsafe_free(NULL);

  check(strcmp(mdsafe_version(), MDSAFE_VERSION_STRING) == 0, "version");
  expect_null_when_memory_runs_out();

  printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
