# SPDX-License-Identifier: MIT
# Installing the library: libmdsafe, the public headers, the CMake package
# (find_package(mdsafe 0.1) gives mdsafe::mdsafe), mdsafe.pc, the licence and
# the documentation. Internal headers are never installed.
include(CMakePackageConfigHelpers)

set(MDSAFE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mdsafe)
install(TARGETS mdsafe EXPORT mdsafeTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mdsafe)
install(EXPORT mdsafeTargets NAMESPACE mdsafe:: DESTINATION ${MDSAFE_CMAKE_DIR})

# A static libmdsafe needs RE2 and utf8proc at link time; the package finds
# them the way the build did, through pkg-config.
get_target_property(MDSAFE_LIBRARY_TYPE mdsafe TYPE)
configure_package_config_file(cmake/mdsafeConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/mdsafeConfig.cmake INSTALL_DESTINATION ${MDSAFE_CMAKE_DIR})
# Before 1.0 only the same minor version is compatible.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/mdsafeConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mdsafeConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/mdsafeConfigVersion.cmake DESTINATION ${MDSAFE_CMAKE_DIR})

# mdsafe.pc finds its prefix from its own place, so that an installed tree
# can be moved (cmake --install --prefix P puts it anywhere).
file(RELATIVE_PATH MDSAFE_PC_TO_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
string(REGEX REPLACE "/$" "" MDSAFE_PC_TO_PREFIX "${MDSAFE_PC_TO_PREFIX}")
if(MDSAFE_LIBRARY_TYPE STREQUAL "STATIC_LIBRARY")
  set(MDSAFE_PC_REQUIRES "Requires: re2 libutf8proc")
  set(MDSAFE_PC_LIBS_EXTRA " -lstdc++ -lm")
else()
  set(MDSAFE_PC_REQUIRES "Requires.private: re2 libutf8proc")
  set(MDSAFE_PC_LIBS_EXTRA "")
endif()
configure_file(cmake/mdsafe.pc.in ${CMAKE_CURRENT_BINARY_DIR}/mdsafe.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mdsafe.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES LICENSE README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
