/* SPDX-License-Identifier: MIT */
/* The C interface of mdsafe: the whole filter, Markdown in, an HTML fragment
 * that is safe to embed in a web page out. It promises what mdsafe/mdsafe.h
 * promises (any byte string is valid input, linear time, safe to call from
 * many threads at once) and never lets a C++ exception cross into C: the one
 * failure, running out of memory, returns NULL. Compiles as C99 and C++. */
#ifndef MDSAFE_MDSAFE_C_H
#define MDSAFE_MDSAFE_C_H

#include <stddef.h>

#include "mdsafe/version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Option bits for mdsafe_render; 0 gives exactly the bytes of the `handler`
 * program. Bits not named here are ignored. */
#define MDSAFE_NORMALIZE_NEWLINES 1u /* CR LF and lone CR become LF first */

/* Converts the `len` bytes at `in` (which may be NULL when `len` is 0) and
 * returns the sanitized HTML in a new buffer, NUL-terminated for
 * convenience; the output may itself hold NUL bytes when the input does, so
 * its length is stored in *out_len when `out_len` is not NULL. Free the
 * buffer with mdsafe_free. Returns NULL, with *out_len set to 0, when memory
 * runs out. */
MDSAFE_EXPORT char *mdsafe_render(const char *in, size_t len, unsigned options, size_t *out_len);

/* Frees a buffer returned by mdsafe_render; NULL is allowed. */
MDSAFE_EXPORT void mdsafe_free(char *buffer);

/* The library's version, MDSAFE_VERSION_STRING of the build that made it. */
MDSAFE_EXPORT const char *mdsafe_version(void);

#ifdef __cplusplus
}
#endif

#endif /* MDSAFE_MDSAFE_C_H */
