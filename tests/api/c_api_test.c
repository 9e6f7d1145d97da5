/* The C interface, compiled as C99: output and its length, NUL bytes, the
 * empty input, the newline option, the version. */
#include <stdio.h>
#include <string.h>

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

  printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
