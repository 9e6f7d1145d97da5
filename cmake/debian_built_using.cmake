# SPDX-License-Identifier: MIT
# Run by cpack after the Debian packages are made (CPACK_POST_BUILD_SCRIPTS):
# adds the Built-Using field that Packaging.cmake worked out to each package
# named in CPACK_MDSAFE_BUILT_USING_PACKAGES, by unpacking its control area
# and building it again with dpkg-deb.
foreach(deb ${CPACK_PACKAGE_FILES})
  get_filename_component(name ${deb} NAME)
  string(REGEX REPLACE "_.*" "" package "${name}")
  if(NOT package IN_LIST CPACK_MDSAFE_BUILT_USING_PACKAGES OR NOT CPACK_MDSAFE_BUILT_USING_${package})
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${tree}/DEBIAN/control control)
  string(REGEX REPLACE "\nDescription:" "\nBuilt-Using: ${CPACK_MDSAFE_BUILT_USING_${package}}\nDescription:"
    control "${control}")
  file(WRITE ${tree}/DEBIAN/control "${control}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
