# SPDX-License-Identifier: MIT
# Run by cpack before it makes the package: the Depends field from the
# libraries that the program links, as dpkg-shlibdeps finds them, except
# SDL 1.2's. For that one any SDL 1.2 runtime will do: classic SDL's
# libsdl1.2debian, or sdl12-compat's libsdl1.2-compat-shim, which provides
# libsdl1.2debian (= 1.2.15-1). The library found on the building machine
# would name only itself, or a version that the shim does not provide.
find_program(ZEMBROLT_SHLIBDEPS dpkg-shlibdeps)
if(NOT ZEMBROLT_SHLIBDEPS)
  message(FATAL_ERROR "making the package needs dpkg-shlibdeps: install dpkg-dev")
endif()
set(work ${ZEMBROLT_SHLIBDEPS_DIR})
file(MAKE_DIRECTORY ${work}/debian)
file(WRITE ${work}/debian/control "Source: zembrolt\n\nPackage: zembrolt\nArchitecture: any\n")
execute_process(
  COMMAND ${ZEMBROLT_SHLIBDEPS} -O -xlibsdl1.2debian -xlibsdl1.2-compat-shim -xlibsdl1.2-compat
          ${ZEMBROLT_PACKAGED_PROGRAM}
  WORKING_DIRECTORY ${work}
  OUTPUT_VARIABLE found
  ERROR_VARIABLE warnings
  RESULT_VARIABLE status)
file(REMOVE_RECURSE ${work})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${warnings}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" found "${found}")
string(STRIP "${found}" found)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${found}, libsdl1.2debian (>= 1.2.15)")
