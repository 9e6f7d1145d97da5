# SPDX-License-Identifier: MIT
# Run by cpack after the Debian packages are made (CPACK_POST_BUILD_SCRIPTS),
# for what CPack's DEB generator cannot say itself, by unpacking a package's
# control area and building the package again with dpkg-deb:
#   - the Built-Using field that Packaging.cmake worked out, for each package
#     named in CPACK_MDSAFE_BUILT_USING_PACKAGES;
#   - for the shared library's package (CPACK_MDSAFE_LIBRARY_PACKAGE), an
#     ldconfig trigger instead of the postinst and postrm that call ldconfig.
foreach(deb ${CPACK_PACKAGE_FILES})
  get_filename_component(name ${deb} NAME)
  string(REGEX REPLACE "_.*" "" package "${name}")
  set(built_using "")
  if(package IN_LIST CPACK_MDSAFE_BUILT_USING_PACKAGES)
    set(built_using "${CPACK_MDSAFE_BUILT_USING_${package}}")
  endif()
  set(library OFF)
  if(package STREQUAL "${CPACK_MDSAFE_LIBRARY_PACKAGE}")
    set(library ON)
  endif()
  if(NOT built_using AND NOT library)
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  if(built_using)
    file(READ ${tree}/DEBIAN/control control)
    string(REGEX REPLACE "\nDescription:" "\nBuilt-Using: ${built_using}\nDescription:" control "${control}")
    file(WRITE ${tree}/DEBIAN/control "${control}")
  endif()
  if(library)
    file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
    file(WRITE ${tree}/DEBIAN/triggers "activate-noawait ldconfig\n")
  endif()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
