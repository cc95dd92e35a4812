# SPDX-License-Identifier: MIT
#
# Shared settings for every target of ours: warnings, -Werror on request,
# sanitizers; and how a library names its public headers.
#
# Headers are named by folder ("tags/id3v2.h"). A library offers only the
# headers it lists as public: they are linked into a folder of its own under
# the build tree (build/include/<target>/tags/id3v2.h), which is its PUBLIC
# include folder; its src/ is PRIVATE. So a target sees exactly the public
# headers of what it links, and nothing else of the repository.
#
# Installed, they lie under include/ravlo/ and the include folder is
# include/: programs name them <ravlo/tags/id3v2.h>, and the public headers
# name each other the same way, so a program's own "platform/io/Files.h"
# cannot stand in for ours. The build tree offers both names (its own code
# keeps the short one).

set(RAVLO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Wunused -Woverloaded-virtual
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)

if(RAVLO_SANITIZE STREQUAL "address")
  set(RAVLO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
elseif(RAVLO_SANITIZE STREQUAL "thread")
  set(RAVLO_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT RAVLO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "RAVLO_SANITIZE must be empty, 'address' or 'thread'")
endif()
# A fuzzing build instruments every target alike, so the fuzzers see the
# coverage of the libraries they drive, under AddressSanitizer (with leak
# checks) and UBSan; UBSan stops at its first report so libFuzzer keeps the
# input. Each fuzzer adds the libFuzzer main.
if(RAVLO_BUILD_FUZZERS)
  list(APPEND RAVLO_SANITIZER_FLAGS -fsanitize=fuzzer-no-link,address,undefined
       -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
endif()

include(GNUInstallDirs)

# No fused multiply-adds the source does not spell out: the hot loops are
# built for several instruction sets (platform/graphics/CpuLevel.h), and a
# fused one rounds once where the plain build rounds twice, so pictures and
# caches would depend on the processor (and on each compiler's own default).
set(RAVLO_FLOAT_FLAGS -ffp-contract=off)

function(ravlo_target_defaults target)
  target_compile_options(${target} PRIVATE ${RAVLO_WARNINGS} ${RAVLO_FLOAT_FLAGS})
  if(RAVLO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(RAVLO_SANITIZER_FLAGS)
    target_compile_options(${target} PRIVATE ${RAVLO_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${RAVLO_SANITIZER_FLAGS})
  endif()
  # A folder's private headers are named bare ("Detail.h"), by its own code
  # and by its tests, benchmarks and fuzzers.
  get_filename_component(here ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  elseif(here MATCHES "^(tests|bench|fuzz)$" AND IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/../src)
    get_filename_component(src ${CMAKE_CURRENT_SOURCE_DIR}/../src ABSOLUTE)
    target_include_directories(${target} PRIVATE ${src})
  endif()
endfunction()

# ravlo_public_headers(target PREFIX tags HEADERS id3v2.h)
# Makes HEADERS (relative to the current folder) the target's public headers,
# included as "PREFIX/<name>" here and installed under include/ravlo/PREFIX.
function(ravlo_public_headers target)
  cmake_parse_arguments(ARG "" "PREFIX" "HEADERS" ${ARGN})
  set(stage ${CMAKE_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${stage}/${ARG_PREFIX})
  file(MAKE_DIRECTORY ${stage}/ravlo/${ARG_PREFIX})
  foreach(header IN LISTS ARG_HEADERS)
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${stage}/${ARG_PREFIX}/${name} SYMBOLIC)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${stage}/ravlo/${ARG_PREFIX}/${name}
        SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  else()
    set(scope PUBLIC)
  endif()
  target_include_directories(${target} ${scope}
      $<BUILD_INTERFACE:${stage}>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  # The headers use C++20 (using enum, defaulted comparisons): whoever links
  # a library compiles with it, whatever their own CMAKE_CXX_STANDARD.
  target_compile_features(${target} ${scope} cxx_std_20)
  list(TRANSFORM ARG_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set_property(TARGET ${target} APPEND PROPERTY RAVLO_PUBLIC_HEADERS ${ARG_HEADERS})
  set_property(TARGET ${target} PROPERTY RAVLO_HEADER_PREFIX ${ARG_PREFIX})
endfunction()

# One GoogleTest binary per subsystem, registered as one CTest test: a binary
# linked to FFmpeg costs ~90 ms to start, so per-case processes would add up.
# LABELS: "asan" / "tsan" put the suite into the sanitizer passes of
# scripts/test; TSAN_FILTER narrows the TSan pass to the cases that use
# threads.
function(ravlo_add_gtest name)
  cmake_parse_arguments(ARG "" "TSAN_FILTER" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  ravlo_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
      RAVLO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" RAVLO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(args)
  if(ARG_TSAN_FILTER AND RAVLO_SANITIZE STREQUAL "thread")
    set(args --gtest_filter=${ARG_TSAN_FILTER})
  endif()
  add_test(NAME ${name} COMMAND ${name} ${args})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=60000")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# ravlo_add_fuzzer(name SOURCES file... LIBS target... [CORPUS folder] [MAX_LEN bytes])
# A libFuzzer target whose kept corpus is the folder CORPUS (default
# "corpus") beside its CMakeLists.txt; a file "<CORPUS>.dict" beside that
# folder is its dictionary of the format's magic values. Every fuzzer is
# listed in <build>/fuzzers.txt ("name<TAB>corpus<TAB>dictionary or empty" a
# line, then the longest input in bytes, MAX_LEN, or empty for libFuzzer's
# own choice), which the fuzzing pass of scripts/test runs through, so a new
# fuzzer joins it by being declared. MAX_LEN lets inputs grow past the
# chunks and windows a reader works in, which the inputs libFuzzer makes by
# default (4096 bytes, or the longest kept one) never reach.
function(ravlo_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_CORPUS)
    set(ARG_CORPUS corpus)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  ravlo_target_defaults(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_CORPUS})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "fuzzer ${name} has no corpus folder ${ARG_CORPUS} beside it")
  endif()
  set(dict "")
  if(EXISTS ${corpus}.dict)
    set(dict ${corpus}.dict)
  endif()
  set_property(GLOBAL APPEND PROPERTY RAVLO_FUZZERS "${name}\t${corpus}\t${dict}\t${ARG_MAX_LEN}")
endfunction()

# Called once every folder is added: writes the list of fuzzers (empty when
# the build has none).
function(ravlo_write_fuzzer_list)
  get_property(fuzzers GLOBAL PROPERTY RAVLO_FUZZERS)
  set(text "")
  foreach(entry IN LISTS fuzzers)
    string(APPEND text "${entry}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "${text}")
endfunction()
