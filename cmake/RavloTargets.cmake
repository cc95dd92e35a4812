# Shared settings for every target of ours: warnings, -Werror on request,
# sanitizers, and the repository root as the include root so headers are
# named by folder ("tags/id3v2.h").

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

function(ravlo_target_defaults target)
  target_compile_options(${target} PRIVATE ${RAVLO_WARNINGS})
  if(RAVLO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(RAVLO_SANITIZER_FLAGS)
    target_compile_options(${target} PRIVATE ${RAVLO_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${RAVLO_SANITIZER_FLAGS})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# One GoogleTest binary per subsystem, registered as one CTest test: a binary
# linked to FFmpeg costs ~90 ms to start, so per-case processes would add up.
function(ravlo_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  ravlo_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
      RAVLO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" RAVLO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=60000")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
