# SPDX-License-Identifier: MIT
# Installing the library: libmdsafe, the public headers, the CMake package
# (find_package(mdsafe 0.1) gives mdsafe::mdsafe), mdsafe.pc, the licence and
# the documentation. Internal headers are never installed.
#
# A static and a shared build may be installed into the same prefix: each
# has its own exported targets file (mdsafeTargets-static.cmake,
# mdsafeTargets-shared.cmake), and the files both install (mdsafeConfig.cmake,
# its version file, mdsafe.pc) are the same bytes from either build.
include(CMakePackageConfigHelpers)

get_target_property(MDSAFE_LIBRARY_TYPE mdsafe TYPE)
if(MDSAFE_LIBRARY_TYPE STREQUAL "STATIC_LIBRARY")
  set(mdsafe_variant static)
  # A C program links with the C compiler, which does not bring the C++
  # runtime the archive needs; a C++ program has it already.
  target_link_libraries(mdsafe INTERFACE $<$<NOT:$<LINK_LANGUAGE:CXX>>:stdc++> $<$<NOT:$<LINK_LANGUAGE:CXX>>:m>)
else()
  set(mdsafe_variant shared)
endif()

# Programs and modules of a shared build find the library from where they
# are installed, in any prefix, without LD_LIBRARY_PATH.
function(mdsafe_install_rpath target from_dir)
  if(MDSAFE_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
    file(RELATIVE_PATH up /p/${from_dir} /p/${CMAKE_INSTALL_LIBDIR})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${up}")
  endif()
endfunction()
mdsafe_install_rpath(mdsafe-cli ${CMAKE_INSTALL_BINDIR})
mdsafe_install_rpath(handler ${CMAKE_INSTALL_BINDIR})

set(MDSAFE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mdsafe)
install(TARGETS mdsafe EXPORT mdsafeTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Library NAMELINK_COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Library
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mdsafe COMPONENT Development)
install(EXPORT mdsafeTargets NAMESPACE mdsafe:: DESTINATION ${MDSAFE_CMAKE_DIR}
  FILE mdsafeTargets-${mdsafe_variant}.cmake COMPONENT Development)

configure_package_config_file(cmake/mdsafeConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/mdsafeConfig.cmake INSTALL_DESTINATION ${MDSAFE_CMAKE_DIR})
# Before 1.0 only the same minor version is compatible.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/mdsafeConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mdsafeConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/mdsafeConfigVersion.cmake DESTINATION ${MDSAFE_CMAKE_DIR}
  COMPONENT Development)

# mdsafe.pc finds its prefix from its own place, so that an installed tree
# can be moved (cmake --install --prefix P puts it anywhere). It serves both
# kinds of library as pkg-config means: `pkg-config --libs mdsafe` for the
# shared one, `pkg-config --static --libs mdsafe` for the static one, which
# adds RE2, utf8proc and the C++ runtime.
file(RELATIVE_PATH MDSAFE_PC_TO_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
string(REGEX REPLACE "/$" "" MDSAFE_PC_TO_PREFIX "${MDSAFE_PC_TO_PREFIX}")
configure_file(cmake/mdsafe.pc.in ${CMAKE_CURRENT_BINARY_DIR}/mdsafe.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mdsafe.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT Development)

# Not in the Debian packages, which hold copyright and changelog.gz instead.
install(FILES LICENSE README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Documentation)
