# SPDX-License-Identifier: MIT
# Hardening of the optimised builds, as Debian builds its packages: a stack
# protector, checked libc calls (_FORTIFY_SOURCE, which needs optimisation),
# read-only relocations resolved at start, and static programs linked as
# static-PIE, so that they load at a random address as a dynamic PIE does.
# Sanitizer builds keep their own instrumentation and none of this.
include(CheckCXXSourceCompiles)

option(MDSAFE_HARDEN "Build with the hardening flags" ON)
# Static-PIE costs each start the relocation of the program's tables of
# pointers: about 150 us of a 2 KB request's 0.8 ms on the machine measured.
option(MDSAFE_STATIC_PIE "Link the static programs as static-PIE" ON)
set(MDSAFE_STATIC_LINK -static)
if(NOT MDSAFE_HARDEN OR MDSAFE_SANITIZE OR MDSAFE_TSAN OR MDSAFE_FUZZ)
  return()
endif()
add_compile_options(-fstack-protector-strong
  $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
add_link_options(LINKER:-z,relro LINKER:-z,now)

if(MDSAFE_STATIC AND MDSAFE_STATIC_PIE)
  set(CMAKE_REQUIRED_FLAGS "-fPIE")
  set(CMAKE_REQUIRED_LINK_OPTIONS "-static-pie")
  check_cxx_source_compiles("int main() { return 0; }" MDSAFE_HAS_STATIC_PIE)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(MDSAFE_HAS_STATIC_PIE)
    set(MDSAFE_STATIC_LINK -static-pie)
    # The programs' objects, and so the libraries they link, are PIE.
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  endif()
endif()
