# SPDX-License-Identifier: MIT
#
# What `cmake --install` ships: the libraries with their public headers, the
# audio library with its decoder module beside it, the dialog library, the
# programs with their data, a CMake package (find_package(Ravlo), targets
# Ravlo::<name>) and pkg-config files.
#
# Installed programs find the libraries through a run path relative to
# themselves, so P/bin/ravlo runs with nothing set wherever P is; installed
# into the system's own library folder (the Debian packages' /usr), they need
# none and get none.
#
# Every rule names the component it belongs to, and each component is one
# Debian package (cmake/RavloPackage.cmake): RAVLO_RUNTIME_COMPONENT
# ("ravlo": programs, data, documents), RAVLO_AUDIO_COMPONENT ("libbass",
# packaged as libbass<interface version>: the audio library and its decoder
# module), RAVLO_DIALOGS_COMPONENT ("libquilletdialogs": the dialog library)
# or RAVLO_DEV_COMPONENT ("dev", packaged as libravlo-dev: headers, static
# libraries, the CMake package, pkg-config files).

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# One statement of compatibility, which the shared libraries' sonames and
# the CMake package's version check both follow: before 1.0 a minor release
# may break the interface (libbass.so.0.1, SameMinorVersion), from 1.0 on
# only a major one (libbass.so.1, SameMajorVersion).
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(RAVLO_ABI_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  set(RAVLO_PACKAGE_COMPATIBILITY SameMinorVersion)
else()
  set(RAVLO_ABI_VERSION ${PROJECT_VERSION_MAJOR})
  set(RAVLO_PACKAGE_COMPATIBILITY SameMajorVersion)
endif()

set(RAVLO_RUNTIME_COMPONENT ravlo)
set(RAVLO_AUDIO_COMPONENT libbass)
set(RAVLO_DIALOGS_COMPONENT libquilletdialogs)
set(RAVLO_DEV_COMPONENT dev)
set(RAVLO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ravlo)
if(CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_C_IMPLICIT_LINK_DIRECTORIES)
  set(RAVLO_LIBDIR_IS_SYSTEM ON)
  set(CMAKE_INSTALL_RPATH "")
else()
  set(RAVLO_LIBDIR_IS_SYSTEM OFF)
  set(CMAKE_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()

# A library of the package: its file, its public headers (see
# ravlo_public_headers) and its place in the export set. Static libraries get
# a prefixed file name, so the installed libravlo_tags.a cannot be mistaken
# for another project's libtags.a. The one shared library, libbass, goes
# into its own package, its link name with the headers.
function(ravlo_install_library target)
  # Ravlo::<name> in the build too, for a project that adds this one with
  # add_subdirectory or FetchContent and writes the installed names.
  get_target_property(export_name ${target} EXPORT_NAME)
  if(NOT export_name)
    set(export_name ${target})
  endif()
  add_library(Ravlo::${export_name} ALIAS ${target})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ravlo_${target})
  endif()
  install(TARGETS ${target} EXPORT RavloTargets
      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${RAVLO_DEV_COMPONENT}
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${RAVLO_AUDIO_COMPONENT}
          NAMELINK_COMPONENT ${RAVLO_DEV_COMPONENT})
  get_target_property(headers ${target} RAVLO_PUBLIC_HEADERS)
  get_target_property(prefix ${target} RAVLO_HEADER_PREFIX)
  if(headers)
    install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ravlo/${prefix}
        COMPONENT ${RAVLO_DEV_COMPONENT})
  endif()
endfunction()

# ravlo_install_program(target [DATA file...] [DATA_DESTINATION dir])
# A program into bin/, its data files into share/ravlo/<target> (or
# DATA_DESTINATION below the prefix), for the Qt programs as for ravlo.
function(ravlo_install_program target)
  cmake_parse_arguments(ARG "" "DATA_DESTINATION" "DATA" ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
      COMPONENT ${RAVLO_RUNTIME_COMPONENT})
  if(ARG_DATA)
    if(NOT ARG_DATA_DESTINATION)
      set(ARG_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/ravlo/${target})
    endif()
    install(FILES ${ARG_DATA} DESTINATION ${ARG_DATA_DESTINATION}
        COMPONENT ${RAVLO_RUNTIME_COMPONENT})
  endif()
endfunction()

# Called once every library is defined.
function(ravlo_install_package)
  install(EXPORT RavloTargets NAMESPACE Ravlo:: DESTINATION ${RAVLO_INSTALL_CMAKEDIR}
      COMPONENT ${RAVLO_DEV_COMPONENT})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/RavloConfig.cmake.in
      ${CMAKE_BINARY_DIR}/package/RavloConfig.cmake
      INSTALL_DESTINATION ${RAVLO_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/RavloConfigVersion.cmake
      COMPATIBILITY ${RAVLO_PACKAGE_COMPATIBILITY})
  # The build tree as a package: CMAKE_PREFIX_PATH=<build> (or
  # Ravlo_DIR=<build>/cmake) finds the same targets, pointing into the build.
  export(EXPORT RavloTargets NAMESPACE Ravlo:: FILE ${CMAKE_BINARY_DIR}/cmake/RavloTargets.cmake)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/RavloConfig.cmake.in
      ${CMAKE_BINARY_DIR}/cmake/RavloConfig.cmake
      INSTALL_DESTINATION ${CMAKE_BINARY_DIR}/cmake INSTALL_PREFIX ${CMAKE_BINARY_DIR})
  file(COPY_FILE ${CMAKE_BINARY_DIR}/package/RavloConfigVersion.cmake
      ${CMAKE_BINARY_DIR}/cmake/RavloConfigVersion.cmake ONLY_IF_DIFFERENT)
  install(FILES ${CMAKE_BINARY_DIR}/package/RavloConfig.cmake
      ${CMAKE_BINARY_DIR}/package/RavloConfigVersion.cmake
      DESTINATION ${RAVLO_INSTALL_CMAKEDIR} COMPONENT ${RAVLO_DEV_COMPONENT})
  file(RELATIVE_PATH RAVLO_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  # A program linking the shared audio library finds it again at run time:
  # through the system's search in its own library folder, else through a
  # run path to where the library lies.
  if(RAVLO_LIBDIR_IS_SYSTEM)
    set(RAVLO_PC_AUDIO_RPATH "")
  else()
    set(RAVLO_PC_AUDIO_RPATH "-Wl,-rpath,\${libdir}")
  endif()
  # The example programs' sources, to build against the installed package
  # (examples/CMakeLists.txt), with the development files.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libravlo-dev/examples
      COMPONENT ${RAVLO_DEV_COMPONENT}
      PATTERN "*.sh" EXCLUDE PATTERN consumer EXCLUDE)
  foreach(pc ravlo-platform ravlo-tags ravlo-thumbs ravlo-audio ravlo-renderer)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/pkgconfig/${pc}.pc.in
        ${CMAKE_BINARY_DIR}/package/${pc}.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/package/${pc}.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT ${RAVLO_DEV_COMPONENT})
  endforeach()
endfunction()
