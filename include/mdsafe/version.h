/* SPDX-License-Identifier: MIT */
/* The release of the mdsafe library these headers belong to, and the
 * attribute that marks the functions it exports. Included by mdsafe.h and
 * mdsafe_c.h; valid C89, C99 and C++. */
#ifndef MDSAFE_VERSION_H
#define MDSAFE_VERSION_H

#define MDSAFE_VERSION_MAJOR 0
#define MDSAFE_VERSION_MINOR 1
#define MDSAFE_VERSION_PATCH 0
#define MDSAFE_VERSION_STRING "0.1.0"
/* MAJOR * 10000 + MINOR * 100 + PATCH, for comparisons: 100 for 0.1.0. */
#define MDSAFE_VERSION_NUMBER \
  (MDSAFE_VERSION_MAJOR * 10000L + MDSAFE_VERSION_MINOR * 100L + MDSAFE_VERSION_PATCH)

/* The library is built with hidden symbols; only what carries MDSAFE_EXPORT
 * is visible from a shared build. */
#ifndef MDSAFE_EXPORT
#if defined(__GNUC__) || defined(__clang__)
#define MDSAFE_EXPORT __attribute__((visibility("default")))
#else
#define MDSAFE_EXPORT
#endif
#endif

#endif /* MDSAFE_VERSION_H */
