# SPDX-License-Identifier: MIT
#
# The API reference: Doxygen over the public headers of the installed
# libraries, with docs/using-the-libraries.md as its first page. Built when
# asked for (-DRAVLO_BUILD_DOCS=ON: part of the default build, installed
# with the development files under share/doc/libravlo-dev/html), and on its
# own by `cmake --build build --target docs`. Doxygen's warnings, among them
# every public member without documentation, go to
# <build>/docs/warnings.txt. Included once every library is defined.

option(RAVLO_BUILD_DOCS "Build and install the API reference (needs doxygen)" OFF)
find_package(Doxygen QUIET)
if(RAVLO_BUILD_DOCS AND NOT DOXYGEN_FOUND)
  message(FATAL_ERROR "RAVLO_BUILD_DOCS needs doxygen (scripts/install-deps installs it)")
endif()
if(DOXYGEN_FOUND)
  set(RAVLO_DOCS_DIR ${CMAKE_BINARY_DIR}/docs)
  set(headers "")
  foreach(library platform_io platform_graphics platform_threads tags helpermorvane thumbs audio
          renderer)
    get_target_property(public ${library} RAVLO_PUBLIC_HEADERS)
    if(public)
      list(APPEND headers ${public})
    endif()
  endforeach()
  list(JOIN headers " " RAVLO_DOCS_INPUT)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/Doxyfile.in ${RAVLO_DOCS_DIR}/Doxyfile @ONLY)
  if(RAVLO_BUILD_DOCS)
    set(all ALL)
  else()
    set(all "")
  endif()
  add_custom_command(OUTPUT ${RAVLO_DOCS_DIR}/html/index.html
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${RAVLO_DOCS_DIR}/html
      COMMAND Doxygen::doxygen ${RAVLO_DOCS_DIR}/Doxyfile
      DEPENDS ${headers} ${RAVLO_DOCS_DIR}/Doxyfile ${PROJECT_SOURCE_DIR}/docs/using-the-libraries.md
          ${CMAKE_CURRENT_LIST_DIR}/doxygen-filter.sh
      COMMENT "API reference (doxygen)")
  add_custom_target(docs ${all} DEPENDS ${RAVLO_DOCS_DIR}/html/index.html)
  if(RAVLO_BUILD_DOCS)
    install(DIRECTORY ${RAVLO_DOCS_DIR}/html/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libravlo-dev/html
        COMPONENT ${RAVLO_DEV_COMPONENT})
  endif()
endif()
