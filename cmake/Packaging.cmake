# SPDX-License-Identifier: MIT
# What a system install holds besides the library: the programs under names
# that fit a system, the lighttpd setup, the copyright files; and the Debian
# packages of all of it (cpack -G DEB in the build tree), split the way
# Debian splits a library:
#   mdsafe             the programs, their manual pages, the lighttpd setup
#   libmdsafe-dev      headers, the static library (or the shared one's
#                      link), the CMake and pkg-config files, mdsafe(3)
#   libmdsafe0.1       the shared library, when built shared
#   python3-mdsafe     the Python module, when built with it
# Each install() names its component: Runtime, Development, Library, Python.
include(GNUInstallDirs)

install(TARGETS mdsafe-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
# The handler keeps its name in the build tree and is installed as
# mdsafe-handler.
install(PROGRAMS $<TARGET_FILE:handler> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME mdsafe-handler
  COMPONENT Runtime)
# A shared build's handler links libmdsafe.so: the copied file gets the
# install RPATH that install(TARGETS) would give it.
if(MDSAFE_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
  install(CODE "file(RPATH_SET
    FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/mdsafe-handler\"
    NEW_RPATH \"$<TARGET_PROPERTY:handler,INSTALL_RPATH>\")" COMPONENT Runtime)
endif()
# A renamed file is not stripped by install/strip (or the package) on its own.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/mdsafe-handler\")
endif()" COMPONENT Runtime)

# lighttpd: the CGI program is a binary, so it goes to libexec; the server
# rules (mdsafe.conf) and the health file are data; the server's own
# configuration is a file the administrator edits, under sysconfdir (/etc
# for the prefix /usr). Its paths are those of the prefix the files are
# installed to, which is known only when installing (cpack installs to /usr,
# cmake --install --prefix P to P), so it is written then.
install(TARGETS render-cgi RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/mdsafe COMPONENT Runtime)
install(FILES deploy/lighttpd/mdsafe.conf deploy/lighttpd/healthz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mdsafe/lighttpd COMPONENT Runtime)
install(CODE "
  set(p \"\${CMAKE_INSTALL_PREFIX}\")
  if(p STREQUAL \"/usr\")
    set(etc /etc)
    set(state /var/lib/mdsafe)
  else()
    set(etc \"\${p}/${CMAKE_INSTALL_SYSCONFDIR}\")
    set(state \"\${p}/${CMAKE_INSTALL_LOCALSTATEDIR}/lib/mdsafe\")
  endif()
  set(MDSAFE_BINDIR \"\${p}/${CMAKE_INSTALL_BINDIR}\")
  set(MDSAFE_CGI \"\${p}/${CMAKE_INSTALL_LIBEXECDIR}/mdsafe/render.cgi\")
  set(MDSAFE_SHARE \"\${p}/${CMAKE_INSTALL_DATADIR}/mdsafe/lighttpd\")
  set(MDSAFE_STATE \"\${state}\")
  set(MDSAFE_ETC \"\${etc}/mdsafe\")
  configure_file(\"${PROJECT_SOURCE_DIR}/deploy/lighttpd/lighttpd.conf.in\"
    \"${CMAKE_CURRENT_BINARY_DIR}/install-lighttpd.conf\" @ONLY)
  file(INSTALL \"${CMAKE_CURRENT_BINARY_DIR}/install-lighttpd.conf\" DESTINATION \"\${etc}/mdsafe\"
    RENAME lighttpd.conf)" COMPONENT Runtime)

# Debian reads the licence from /usr/share/doc/<package>/copyright, and
# wants a changelog.Debian.gz beside it. Plain installs get the copyright
# file once, in the project's doc folder; the packages get one each.
set(MDSAFE_COPYRIGHT ${CMAKE_CURRENT_BINARY_DIR}/copyright)
file(READ LICENSE mdsafe_licence)
string(REGEX REPLACE "\n\n" "\n.\n" mdsafe_licence_dep5 "${mdsafe_licence}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" mdsafe_licence_dep5 "${mdsafe_licence_dep5}")
file(WRITE ${MDSAFE_COPYRIGHT}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: mdsafe\n\nFiles: *\nCopyright: 2026 The mdsafe authors\nLicense: MIT\n"
  " ${mdsafe_licence_dep5}")
install(FILES ${MDSAFE_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)

set(MDSAFE_DEBIAN_MAINTAINER "The mdsafe authors <maintainers@users.noreply.c-seed-751f360b.example>"
  CACHE STRING "The Maintainer field of the Debian packages")
set(MDSAFE_DEBIAN_RELEASE 1 CACHE STRING "The Debian revision of the packages")
set(mdsafe_deb_version ${PROJECT_VERSION}-${MDSAFE_DEBIAN_RELEASE})
# The Debian changelog: one entry for this version, dated from
# SOURCE_DATE_EPOCH when set, so that a rebuild gives the same package.
string(TIMESTAMP mdsafe_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian
  "mdsafe (${mdsafe_deb_version}) unstable; urgency=medium\n\n"
  "  * Package of mdsafe ${PROJECT_VERSION}; see CHANGELOG.md (changelog.gz).\n\n"
  " -- ${MDSAFE_DEBIAN_MAINTAINER}  ${mdsafe_changelog_date}\n")
set(mdsafe_doc_extra ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${mdsafe_doc_extra}
  COMMAND gzip -9 -n -c changelog.Debian > changelog.Debian.gz
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/CHANGELOG.md > changelog.gz
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} VERBATIM)
add_custom_target(debian-changelogs ALL DEPENDS ${mdsafe_doc_extra})

# The components a package is made of, and their Debian names.
get_target_property(mdsafe_library_type mdsafe TYPE)
set(mdsafe_components Runtime Development)
set(mdsafe_soname_package libmdsafe${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
if(mdsafe_library_type STREQUAL "SHARED_LIBRARY")
  list(APPEND mdsafe_components Library)
endif()
if(MDSAFE_PYTHON)
  list(APPEND mdsafe_components PythonDebian)
endif()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME mdsafe)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libmdsafe-dev)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${mdsafe_soname_package})
set(CPACK_DEBIAN_PYTHONDEBIAN_PACKAGE_NAME python3-mdsafe)
# Each package's doc folder, only in the packages (EXCLUDE_FROM_ALL keeps
# them out of a plain install, which has the one above).
foreach(c ${mdsafe_components})
  string(TOUPPER ${c} cu)
  set(docdir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${cu}_PACKAGE_NAME})
  install(FILES ${MDSAFE_COPYRIGHT} ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz
    DESTINATION ${docdir} COMPONENT ${c} EXCLUDE_FROM_ALL)
endforeach()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mdsafe COMPONENT Runtime EXCLUDE_FROM_ALL)
# What lintian reports that is so on purpose, each with its reason.
foreach(c ${mdsafe_components})
  string(TOUPPER ${c} cu)
  set(package ${CPACK_DEBIAN_${cu}_PACKAGE_NAME})
  set(overrides "# Not uploaded to Debian, so no bug is closed by the first version.\n"
    "${package}: initial-upload-closes-no-bugs\n")
  if(c STREQUAL "Runtime" AND MDSAFE_STATIC AND MDSAFE_STATIC_LINK STREQUAL "-static-pie")
    string(APPEND overrides "# Static-PIE programs (one process per request: no dynamic loader at each\n"
      "# start, and they run alone in an empty container image) are\n"
      "# position-independent objects with no interpreter, which lintian takes for\n"
      "# shared libraries, but they need no library at all.\n")
    set(tag shared-library-lacks-prerequisites)
  elseif(c STREQUAL "Runtime" AND MDSAFE_STATIC)
    string(APPEND overrides "# One process per request: a static program skips the dynamic loader, most\n"
      "# of each start's cost, and runs alone in an empty container image.\n")
    set(tag statically-linked-binary)
  else()
    set(tag)
  endif()
  if(tag)
    foreach(f usr/bin/mdsafe-handler usr/bin/mdsafe usr/libexec/mdsafe/render.cgi)
      string(APPEND overrides "${package}: ${tag} [${f}]\n")
    endforeach()
  endif()
  if(c STREQUAL "Development")
    string(APPEND overrides "# The library is built for the machine it is installed on, in the same\n"
      "# libdir as a plain install of it (lib/).\n"
      "${package}: pkg-config-unavailable-for-cross-compilation [usr/lib/pkgconfig/mdsafe.pc]\n")
  endif()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/lintian/${c}/${package} ${overrides})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lintian/${c}/${package}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${c} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mdsafe)
set(CPACK_PACKAGE_VENDOR "The mdsafe authors")
set(CPACK_PACKAGE_CONTACT "${MDSAFE_DEBIAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MDSAFE_DEBIAN_RELEASE})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${mdsafe_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PYTHONDEBIAN_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# Each description: the summary line, then paragraphs (cpack indents them).
set(mdsafe_about
  "mdsafe converts Markdown into HTML and sanitizes that HTML under a fixed\n"
  "user-content policy, for services that show user-written Markdown\n"
  "(comments, issues, READMEs). Any byte string is valid input, and the time\n"
  "taken is linear in its length.\n\n")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "Markdown to an HTML fragment that is safe to embed in a web page\n" ${mdsafe_about}
  "This package holds the mdsafe command, mdsafe-handler (one process per web\n"
  "request: the body on standard input, the response on standard output) and\n"
  "a lighttpd setup for it.")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "Markdown to safe HTML: C and C++ development files\n" ${mdsafe_about}
  "This package holds the headers, the library to link, its CMake package\n"
  "(find_package(mdsafe)) and pkg-config file, and the manual page mdsafe(3).")
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
  "Markdown to safe HTML: shared library\n" ${mdsafe_about}
  "This package holds the shared library.")
set(CPACK_DEBIAN_PYTHONDEBIAN_DESCRIPTION
  "Markdown to safe HTML: Python 3 module\n" ${mdsafe_about}
  "This package holds the Python 3 module mdsafe.")
foreach(c RUNTIME DEVELOPMENT LIBRARY PYTHONDEBIAN)
  string(REPLACE ";" "" CPACK_DEBIAN_${c}_DESCRIPTION "${CPACK_DEBIAN_${c}_DESCRIPTION}")
  set(CPACK_COMPONENT_${c}_DESCRIPTION "${CPACK_DEBIAN_${c}_DESCRIPTION}")
endforeach()

# Dependencies of the binaries come from the shared objects they load
# (dpkg-shlibdeps): none for the static programs. The development package
# needs what its .pc and CMake files name; the module, the interpreter it was
# built for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS lighttpd)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libre2-dev, libutf8proc-dev, pkg-config")
if(mdsafe_library_type STREQUAL "SHARED_LIBRARY")
  string(APPEND CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS ", ${mdsafe_soname_package} (= ${mdsafe_deb_version})")
  # Its shlibs file, so that packages built against it depend on it. The
  # programs and the module of this build link it too: dpkg-shlibdeps knows
  # no package for it yet, so they name it.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/api)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${mdsafe_soname_package} (= ${mdsafe_deb_version})")
  set(CPACK_MDSAFE_LIBRARY_PACKAGE ${mdsafe_soname_package})
endif()
if(MDSAFE_PYTHON)
  find_package(Python 3.9 REQUIRED COMPONENTS Interpreter)
  math(EXPR mdsafe_python_next "${Python_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHONDEBIAN_PACKAGE_DEPENDS "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}), \
python3 (<< ${Python_VERSION_MAJOR}.${mdsafe_python_next})")
  if(mdsafe_library_type STREQUAL "SHARED_LIBRARY")
    string(APPEND CPACK_DEBIAN_PYTHONDEBIAN_PACKAGE_DEPENDS ", ${mdsafe_soname_package} (= ${mdsafe_deb_version})")
  endif()
endif()

# Built-Using: the static programs carry code of the C and C++ runtimes, RE2
# and utf8proc (the Python module, of utf8proc); Debian names the source
# packages of that code at the versions built with, so that their fixes can
# be tracked to these packages. CPack has no such field, so
# debian_control.cmake adds it to the finished packages.
function(mdsafe_source_of archive out)
  set(${out} "" PARENT_SCOPE)
  find_program(DPKG_QUERY dpkg-query)
  if(NOT DPKG_QUERY OR NOT EXISTS "${archive}")
    return()
  endif()
  file(REAL_PATH "${archive}" archive)
  execute_process(COMMAND ${DPKG_QUERY} -S "${archive}" OUTPUT_VARIABLE owner ERROR_QUIET
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE ":.*" "" owner "${owner}")
  if(owner)
    execute_process(COMMAND ${DPKG_QUERY} -W "-f=\${source:Package} (= \${source:Version})" ${owner}
      OUTPUT_VARIABLE source ERROR_QUIET)
    set(${out} "${source}" PARENT_SCOPE)
  endif()
endfunction()
if(MDSAFE_STATIC)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.a OUTPUT_VARIABLE libc_a
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a OUTPUT_VARIABLE libstdcxx_a
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(runtime_sources)
  foreach(archive ${libc_a} ${libstdcxx_a} ${RE2_ARCHIVE} ${UTF8PROC_ARCHIVE})
    mdsafe_source_of(${archive} source)
    list(APPEND runtime_sources ${source})
  endforeach()
  list(REMOVE_DUPLICATES runtime_sources)
  list(JOIN runtime_sources ", " CPACK_MDSAFE_BUILT_USING_mdsafe)
  mdsafe_source_of(${UTF8PROC_ARCHIVE} CPACK_MDSAFE_BUILT_USING_python3-mdsafe)
  set(CPACK_MDSAFE_BUILT_USING_PACKAGES mdsafe python3-mdsafe)
endif()
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_control.cmake)
set(CPACK_DEBIAN_PACKAGE_SOURCE mdsafe)

# The server configuration is the administrator's to edit: a conffile.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian-runtime/conffiles "/etc/mdsafe/lighttpd.conf\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/debian-runtime/conffiles)

set(CPACK_STRIP_FILES ON)
include(CPack)
