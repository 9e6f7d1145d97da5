/* SPDX-License-Identifier: MIT */
/* The C interface, compiled as C99: output and its length, NUL bytes, the
 * empty input, the input options, the two halves, the streaming call, the
 * versions, EINVAL for NULL arguments, and NULL when memory runs out. */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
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

/* A NULL input with a nonzero length is refused by every function, and so
 * is a NULL callback. */
static void expect_einval_for_null_arguments(void) {
  size_t out_len = 7;
  errno = 0;
  check(mdsafe_render(NULL, 5, 0, &out_len) == NULL && errno == EINVAL && out_len == 0,
        "render: NULL input");
  errno = 0;
  check(mdsafe_markdown_to_html(NULL, 5, 0, NULL) == NULL && errno == EINVAL, "engine: NULL input");
  errno = 0;
  check(mdsafe_sanitize_html(NULL, 5, 0, NULL) == NULL && errno == EINVAL, "sanitizer: NULL input");
  errno = 0;
  check(mdsafe_render_to(NULL, 5, 0, NULL, NULL) == EINVAL && errno == EINVAL,
        "render_to: NULL input");
  errno = 0;
  check(mdsafe_render_to("a", 1, 0, NULL, NULL) == EINVAL && errno == EINVAL,
        "render_to: NULL callback");
}

struct collected {
  char buf[1 << 16];
  size_t len;
  int calls;
  int stop_after; /* calls before asking to stop; 0: never */
};

static int collect(const char *data, size_t len, void *userdata) {
  struct collected *c = userdata;
  if (c->len + len <= sizeof c->buf) memcpy(c->buf + c->len, data, len);
  c->len += len;
  c->calls++;
  return c->stop_after != 0 && c->calls >= c->stop_after;
}

static void expect_render_to_streams_render(void) {
  static struct collected got;
  static char doc[40000];
  size_t i, want_len = 0;
  char *want;
  for (i = 0; i + 24 < sizeof doc; i += 24) memcpy(doc + i, "*a* <b onclick=x>b</b>\n\n", 24);
  doc[i] = '\0';
  want = mdsafe_render(doc, strlen(doc), 0, &want_len);
  check(mdsafe_render_to(doc, strlen(doc), 0, collect, &got) == 0, "render_to: status");
  check(want != NULL && got.len == want_len && memcmp(got.buf, want, want_len) == 0,
        "render_to: the bytes of render");
  memset(&got, 0, sizeof got);
  got.stop_after = 1;
  errno = 0;
  check(mdsafe_render_to(doc, strlen(doc), MDSAFE_ALL_CPUS, collect, &got) == ECANCELED &&
            errno == ECANCELED && got.calls == 1,
        "render_to: stops when asked");
  memset(&got, 0, sizeof got);
  check(mdsafe_render_to(NULL, 0, 0, collect, &got) == 0 && got.len == 0, "render_to: empty");
  mdsafe_free(want);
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

  expect_render("\xEF\xBB\xBF# a\xFF", 7, MDSAFE_STRIP_BOM | MDSAFE_VALID_UTF8,
                "<h1>a\xEF\xBF\xBD</h1>\n", 14, "byte-order mark and UTF-8");

  out = mdsafe_markdown_to_html("<script>x</script>", 18, 0, NULL);
  check(out != NULL && strcmp(out, "<p><script>x</script></p>\n") == 0, "the engine alone");
  mdsafe_free(out);
  out = mdsafe_sanitize_html("<b onclick=y>z</b><script>x</script>", 36, 0, NULL);
  check(out != NULL && strcmp(out, "<b>z</b>") == 0, "the sanitizer alone");
  mdsafe_free(out);

  expect_einval_for_null_arguments();
  expect_render_to_streams_render();

  check(strcmp(mdsafe_version(), MDSAFE_VERSION_STRING) == 0, "version");
  check(mdsafe_version_number() == MDSAFE_VERSION_NUMBER &&
            MDSAFE_VERSION_NUMBER ==
                MDSAFE_VERSION_MAJOR * 10000L + MDSAFE_VERSION_MINOR * 100L + MDSAFE_VERSION_PATCH,
        "version number");
  expect_null_when_memory_runs_out();

  printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
