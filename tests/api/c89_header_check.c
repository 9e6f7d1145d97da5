/* SPDX-License-Identifier: MIT */
/* The C header, compiled as C89 with -pedantic-errors: a program that uses
 * it builds, or the build fails. */
#include "mdsafe/mdsafe_c.h"

long mdsafe_c89_check(void);
long mdsafe_c89_check(void) {
  mdsafe_write_fn write = 0;
  return MDSAFE_VERSION_NUMBER + (long)MDSAFE_GFM + (write == 0);
}
