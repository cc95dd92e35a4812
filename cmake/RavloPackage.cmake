# SPDX-License-Identifier: MIT
#
# Debian packages from the install rules: `cpack -G DEB` in a build folder
# configured with -DCMAKE_INSTALL_PREFIX=/usr makes one package per install
# component (see cmake/RavloInstall.cmake):
#   ravlo              the programs, their data, documents, and whatever else
#                      is installed with COMPONENT ravlo (desktop files...)
#   libbass<abi>       the shared audio library with its decoder module,
#                      named after its soname (libbass.so.0.1: libbass0.1)
#   libquilletdialogs<soversion>  the dialog library the programs load
#   libravlo-dev       headers, static libraries, the link name of the audio
#                      library, the CMake package and the pkg-config files
# The programs' package and libravlo-dev depend on the library packages, not
# on each other, so a program built against the libraries pulls in no Qt
# program. Dependencies on other packages come from the binaries
# (dpkg-shlibdeps); libravlo-dev adds what its CMake and pkg-config files
# ask for. Included last, once every install rule is known.

set(RAVLO_PACKAGE_MAINTAINER "Ravlo developers <ravlo@example.org>" CACHE STRING
    "Maintainer of the Debian packages, \"Name <address>\"")
set(RAVLO_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the packages")
set(RAVLO_DEB_VERSION ${PROJECT_VERSION}-${RAVLO_PACKAGE_RELEASE})

if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "Debian packages want -DCMAKE_INSTALL_PREFIX=/usr (this build installs "
          "into ${CMAKE_INSTALL_PREFIX}, so cpack would place its files there)")
endif()

# An install rule without a component, or with another one, would miss both
# packages: say so at once rather than ship a package without it.
get_cmake_property(ravlo_components COMPONENTS)
set(ravlo_packaged_components ${RAVLO_RUNTIME_COMPONENT} ${RAVLO_AUDIO_COMPONENT}
    ${RAVLO_DEV_COMPONENT})
if(TARGET QuilletDialogs)
  list(APPEND ravlo_packaged_components ${RAVLO_DIALOGS_COMPONENT})
endif()
list(REMOVE_ITEM ravlo_components ${ravlo_packaged_components})
if(ravlo_components)
  message(WARNING "install rules of component(s) ${ravlo_components} are in no Debian "
          "package: give them one of COMPONENT ${ravlo_packaged_components}")
endif()
set(ravlo_audio_package libbass${RAVLO_ABI_VERSION})
set(ravlo_dialogs_package libquilletdialogs${PROJECT_VERSION_MAJOR})

# Each package carries its copyright file and the Debian changelog, which
# is compressed without a name or time stamp so that the same sources give
# the same package. Its date honours SOURCE_DATE_EPOCH.
string(TIMESTAMP RAVLO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ravlo_debian ${CMAKE_BINARY_DIR}/debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${ravlo_debian}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${ravlo_debian}/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${ravlo_debian}/changelog RESULT_VARIABLE ravlo_gzip)
if(NOT ravlo_gzip EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${ravlo_debian}/changelog")
endif()
file(RENAME ${ravlo_debian}/changelog.gz ${ravlo_debian}/changelog.Debian.gz)
set(ravlo_package_pairs "ravlo|${RAVLO_RUNTIME_COMPONENT}" "libravlo-dev|${RAVLO_DEV_COMPONENT}"
    "${ravlo_audio_package}|${RAVLO_AUDIO_COMPONENT}")
if(TARGET QuilletDialogs)
  list(APPEND ravlo_package_pairs "${ravlo_dialogs_package}|${RAVLO_DIALOGS_COMPONENT}")
endif()
foreach(pair IN LISTS ravlo_package_pairs)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 package)
  list(GET pair 1 component)
  install(FILES ${ravlo_debian}/copyright ${ravlo_debian}/changelog.Debian.gz
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ravlo COMPONENT ${RAVLO_RUNTIME_COMPONENT})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ravlo)
set(CPACK_PACKAGE_VENDOR "The Ravlo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/strip-static.cmake)
set(CPACK_COMPONENTS_ALL ${ravlo_packaged_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${RAVLO_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${RAVLO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs need the shared libraries of the other packages, which
# dpkg-shlibdeps finds in the build; the dependencies on those packages are
# named below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
# The shared libraries get a shlibs file (and dpkg's ldconfig trigger), so
# programs built against them depend on this package.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

string(TOUPPER ${RAVLO_RUNTIME_COMPONENT} runtime)
string(TOUPPER ${RAVLO_DEV_COMPONENT} dev)
set(CPACK_DEBIAN_${runtime}_PACKAGE_NAME ravlo)
set(CPACK_DEBIAN_${runtime}_PACKAGE_SECTION sound)
# RavloDemo's Help opens its page with xdg-open; without it the window says
# so, and everything else works.
set(CPACK_DEBIAN_${runtime}_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_${runtime}_DESCRIPTION "waveform pictures of audio files
Ravlo draws the waveform of an audio file into a picture and keeps the
samples it is drawn from in the file's own ID3v2 tag, so the next picture
comes without decoding.
.
This package holds the command-line program ravlo (tags, thumbnail
databases, sample pictures, pictures of a whole music library) and the
desktop programs RavloDemo and QuilletTester.")
set(ravlo_library_depends "${ravlo_audio_package} (= ${RAVLO_DEB_VERSION})")
if(TARGET QuilletDialogs)
  set(CPACK_DEBIAN_${runtime}_PACKAGE_DEPENDS
      "${ravlo_library_depends}, ${ravlo_dialogs_package} (= ${RAVLO_DEB_VERSION})")
else()
  set(CPACK_DEBIAN_${runtime}_PACKAGE_DEPENDS "${ravlo_library_depends}")
endif()

foreach(pair "AUDIO|${ravlo_audio_package}|${RAVLO_AUDIO_COMPONENT}"
             "DIALOGS|${ravlo_dialogs_package}|${RAVLO_DIALOGS_COMPONENT}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 1 package)
  list(GET pair 2 component)
  string(TOUPPER ${component} component)
  set(CPACK_DEBIAN_${component}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${component}_PACKAGE_SECTION libs)
  # dpkg runs ldconfig once for all packages that ask for it by trigger.
  # (CPack adds maintainer scripts calling ldconfig as well: harmless, and
  # lintian warns about them.)
  set(CPACK_DEBIAN_${component}_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
endforeach()
string(TOUPPER ${RAVLO_AUDIO_COMPONENT} audio)
string(TOUPPER ${RAVLO_DIALOGS_COMPONENT} dialogs)
set(CPACK_DEBIAN_${audio}_DESCRIPTION "Ravlo's decoding audio library
The audio library libbass of Ravlo, which decodes audio files (through
FFmpeg and libopenmpt, in its decoder module) for the waveform renderer
and the programs that draw waveforms.")
set(CPACK_DEBIAN_${dialogs}_DESCRIPTION "Ravlo's file dialog library
The dialog library libQuilletDialogs that RavloDemo and QuilletTester load
to show open, save and folder dialogs.")

set(CPACK_DEBIAN_${dev}_PACKAGE_NAME libravlo-dev)
set(CPACK_DEBIAN_${dev}_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_${dev}_PACKAGE_DEPENDS
    "${ravlo_audio_package} (= ${RAVLO_DEB_VERSION}), libpng-dev, zlib1g-dev")
set(CPACK_DEBIAN_${dev}_DESCRIPTION "development files of Ravlo's libraries
Headers and static libraries of Ravlo's libraries: the ID3v2 tag
container, the per-folder thumbnail database, the waveform renderer and the
platform layer below them, with the link name of the shared audio library
libbass.
.
Programs find them with CMake (find_package(Ravlo), targets Ravlo::<name>)
or with pkg-config (ravlo-tags, ravlo-thumbs, ravlo-renderer, ravlo-audio,
ravlo-platform).")

include(CPack)
