# SPDX-License-Identifier: MIT
# What a system install holds besides the library: the programs under names
# that fit a system, the lighttpd setup, the copyright file; and the Debian
# package of all of it (cpack -G DEB in the build tree).
include(GNUInstallDirs)

install(TARGETS mdsafe-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The handler keeps its name in the build tree and is installed as
# mdsafe-handler.
install(PROGRAMS $<TARGET_FILE:handler> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME mdsafe-handler)
# A renamed file is not stripped by install/strip (or the package) on its own.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/mdsafe-handler\")
endif()")

install(FILES deploy/lighttpd/mdsafe.conf deploy/lighttpd/lighttpd.conf
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mdsafe/lighttpd)
install(TARGETS render-cgi RUNTIME DESTINATION ${CMAKE_INSTALL_DATADIR}/mdsafe/lighttpd)

# Debian reads the licence from /usr/share/doc/<package>/copyright.
set(MDSAFE_COPYRIGHT ${CMAKE_CURRENT_BINARY_DIR}/copyright)
file(READ LICENSE mdsafe_licence)
string(REGEX REPLACE "\n\n" "\n.\n" mdsafe_licence_dep5 "${mdsafe_licence}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" mdsafe_licence_dep5 "${mdsafe_licence_dep5}")
file(WRITE ${MDSAFE_COPYRIGHT}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: mdsafe\n\nFiles: *\nCopyright: mdsafe developers\nLicense: MIT\n"
  " ${mdsafe_licence_dep5}")
install(FILES ${MDSAFE_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mdsafe)
set(CPACK_PACKAGE_VENDOR "mdsafe developers")
set(CPACK_PACKAGE_CONTACT "mdsafe maintainers <maintainers@users.noreply.c-seed-751f360b.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Markdown to an HTML fragment that is safe to embed in a web page")
set(CPACK_PACKAGE_DESCRIPTION
  "mdsafe converts Markdown into HTML and sanitizes that HTML under a fixed\n"
  "user-content policy, for services that show user-written Markdown\n"
  "(comments, issues, READMEs). Any byte string is valid input, and the time\n"
  "taken is linear in its length.\n"
  "\n"
  "The package holds the mdsafe command, mdsafe-handler (one process per web\n"
  "request: the body on standard input, the response on standard output), a\n"
  "lighttpd setup for it, and the C++ and C library with its headers, CMake\n"
  "package and pkg-config file.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
# Dependencies come from the shared objects the binaries load, so the static
# programs need none. The Python module (-DMDSAFE_PYTHON=ON) is always a
# shared object and needs the interpreter it was built for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(MDSAFE_PYTHON)
  find_package(Python 3.9 REQUIRED COMPONENTS Interpreter)
  math(EXPR mdsafe_python_next "${Python_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}), \
python3 (<< ${Python_VERSION_MAJOR}.${mdsafe_python_next})")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
