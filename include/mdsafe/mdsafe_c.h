/* SPDX-License-Identifier: MIT */
/* The C interface of mdsafe: the whole filter, Markdown in, an HTML fragment
 * that is safe to embed in a web page out, and its two halves. It promises
 * what mdsafe/mdsafe.h promises (any byte string is valid input, linear
 * time, safe to call from many threads at once) and never lets a C++
 * exception cross into C. Failures: a function given a NULL input with a
 * nonzero length (or a NULL callback) fails with errno set to EINVAL, one
 * that runs out of memory with errno set to ENOMEM; the functions that
 * return a buffer then return NULL. Compiles as C89, C99 and C++. */
#ifndef MDSAFE_MDSAFE_C_H
#define MDSAFE_MDSAFE_C_H

#include <stddef.h>

#include "mdsafe/version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Option bits; 0 gives exactly the bytes of the `handler` program, on the
 * calling thread alone. Bits not named here are ignored. For text from web
 * forms, MDSAFE_NORMALIZE_NEWLINES | MDSAFE_STRIP_BOM | MDSAFE_VALID_UTF8. */
#define MDSAFE_NORMALIZE_NEWLINES 1u /* CR LF and lone CR become LF first */
#define MDSAFE_STRIP_BOM 2u          /* a leading UTF-8 byte-order mark is dropped */
#define MDSAFE_VALID_UTF8 4u         /* invalid UTF-8 and NUL become U+FFFD first */
/* A large document may be shared out among as many threads as the CPUs the
 * process may run on; the output is the same. */
#define MDSAFE_ALL_CPUS 8u
/* The constructs of the GitHub-style profile, one bit each; with any of
 * them the output is sanitized under the profile's policy (class="language-"
 * on code, disabled checkboxes). MDSAFE_GFM is the whole profile. */
#define MDSAFE_FENCED_CODE 0x100u
#define MDSAFE_TABLES 0x200u
#define MDSAFE_STRIKETHROUGH 0x400u
#define MDSAFE_AUTOLINKS 0x800u
#define MDSAFE_TASK_LISTS 0x1000u
#define MDSAFE_FOOTNOTES 0x2000u
#define MDSAFE_GFM 0x3F00u

/* Converts the `len` bytes at `in` (which may be NULL when `len` is 0) and
 * returns the sanitized HTML in a new buffer, NUL-terminated for
 * convenience; the output may itself hold NUL bytes when the input does, so
 * its length is stored in *out_len when `out_len` is not NULL. Free the
 * buffer with mdsafe_free. On failure returns NULL, with *out_len set to 0
 * and errno set (see above). */
MDSAFE_EXPORT char *mdsafe_render(const char *in, size_t len, unsigned options, size_t *out_len);

/* Receives the output of mdsafe_render_to in consecutive pieces, `len`
 * bytes at `data` (valid only during the call). Returns 0 to go on;
 * anything else drops the rest of the output. */
typedef int (*mdsafe_write_fn)(const char *data, size_t len, void *userdata);

/* mdsafe_render with the output handed to `write` in pieces as it is made,
 * never held whole. Returns 0 when all of it was written; EINVAL for a NULL
 * input with a nonzero length or a NULL `write` (nothing written); ENOMEM
 * when memory ran out (the pieces written so far are a prefix of the
 * output); ECANCELED when `write` returned nonzero. errno is set to the
 * same value on failure. */
MDSAFE_EXPORT int mdsafe_render_to(const char *in, size_t len, unsigned options,
                                   mdsafe_write_fn write, void *userdata);

/* The Markdown engine alone: its HTML, NOT safe to embed (raw HTML and any
 * link scheme pass through). Takes the same options (the threads bit aside)
 * and returns as mdsafe_render does. */
MDSAFE_EXPORT char *mdsafe_markdown_to_html(const char *in, size_t len, unsigned options,
                                            size_t *out_len);

/* The sanitizer alone: `len` bytes of HTML reduced to what the user-content
 * policy allows (the profile's policy when any MDSAFE_GFM bit is in
 * `options`; other bits are ignored). Returns as mdsafe_render does. */
MDSAFE_EXPORT char *mdsafe_sanitize_html(const char *in, size_t len, unsigned options,
                                         size_t *out_len);

/* Frees a buffer returned by the functions above; NULL is allowed. */
MDSAFE_EXPORT void mdsafe_free(char *buffer);

/* The library's version, MDSAFE_VERSION_STRING of the build that made it. */
MDSAFE_EXPORT const char *mdsafe_version(void);
/* The same as a number, MDSAFE_VERSION_NUMBER of the build that made it. */
MDSAFE_EXPORT long mdsafe_version_number(void);

#ifdef __cplusplus
}
#endif

#endif /* MDSAFE_MDSAFE_C_H */
