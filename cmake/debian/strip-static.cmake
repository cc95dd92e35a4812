# SPDX-License-Identifier: MIT
#
# Run by CPack on its staging folder before it packs: the static libraries
# lose their debugging information, as Debian's own -dev packages ship them,
# and with it the build folder's paths it names.
find_program(RAVLO_STRIP NAMES strip REQUIRED)
file(GLOB_RECURSE archives "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.a")
foreach(archive IN LISTS archives)
  execute_process(COMMAND ${RAVLO_STRIP} --strip-debug ${archive} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip --strip-debug failed on ${archive}")
  endif()
endforeach()
