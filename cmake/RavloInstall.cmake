# What `cmake --install` ships: the libraries with their public headers, the
# audio library with its decoder module beside it, the dialog library, the
# programs with their data, a CMake package (find_package(Ravlo), targets
# Ravlo::<name>) and pkg-config files.
#
# Installed programs find the libraries through a run path relative to
# themselves, so P/bin/ravlo runs with nothing set wherever P is.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(RAVLO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ravlo)
set(CMAKE_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

# A library of the package: its file, its public headers (see
# ravlo_public_headers) and its place in the export set. Static libraries get
# a prefixed file name, so the installed libravlo_tags.a cannot be mistaken
# for another project's libtags.a.
function(ravlo_install_library target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ravlo_${target})
  endif()
  install(TARGETS ${target} EXPORT RavloTargets
      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  get_target_property(headers ${target} RAVLO_PUBLIC_HEADERS)
  get_target_property(prefix ${target} RAVLO_HEADER_PREFIX)
  if(headers)
    install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ravlo/${prefix})
  endif()
endfunction()

# ravlo_install_program(target [DATA file...] [DATA_DESTINATION dir])
# A program into bin/, its data files into share/ravlo/<target> (or
# DATA_DESTINATION below the prefix), for the Qt programs as for ravlo.
function(ravlo_install_program target)
  cmake_parse_arguments(ARG "" "DATA_DESTINATION" "DATA" ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(ARG_DATA)
    if(NOT ARG_DATA_DESTINATION)
      set(ARG_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/ravlo/${target})
    endif()
    install(FILES ${ARG_DATA} DESTINATION ${ARG_DATA_DESTINATION})
  endif()
endfunction()

# Called once every library is defined.
function(ravlo_install_package)
  install(EXPORT RavloTargets NAMESPACE Ravlo:: DESTINATION ${RAVLO_INSTALL_CMAKEDIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/RavloConfig.cmake.in
      ${CMAKE_BINARY_DIR}/package/RavloConfig.cmake
      INSTALL_DESTINATION ${RAVLO_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/RavloConfigVersion.cmake
      COMPATIBILITY SameMinorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/package/RavloConfig.cmake
      ${CMAKE_BINARY_DIR}/package/RavloConfigVersion.cmake
      DESTINATION ${RAVLO_INSTALL_CMAKEDIR})
  file(RELATIVE_PATH RAVLO_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  foreach(pc ravlo-platform ravlo-tags ravlo-thumbs ravlo-audio ravlo-renderer)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/pkgconfig/${pc}.pc.in
        ${CMAKE_BINARY_DIR}/package/${pc}.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/package/${pc}.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endforeach()
endfunction()
