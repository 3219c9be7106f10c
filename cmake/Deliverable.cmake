# Common settings for every deliverable: hidden visibility with explicit
# exports, symbols bound inside their own module, warnings, sanitizers.

add_library(dawnlace_options INTERFACE)
target_compile_options(dawnlace_options INTERFACE
  -Wall -Wextra -Wno-unused-parameter
  -fvisibility=hidden -fvisibility-inlines-hidden)
target_link_options(dawnlace_options INTERFACE -Wl,-Bsymbolic)
# Every module names all it uses; with clang's sanitizers a module takes the
# sanitizer runtime from the program that loads it instead.
if(NOT (DAWNLACE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
  target_link_options(dawnlace_options INTERFACE -Wl,--no-undefined)
endif()
if(DAWNLACE_SANITIZE)
  target_compile_options(dawnlace_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # The platform's enumerations take any int, as the compilers of the
    # interfaces they stand for give them: a value outside the listed ones
    # is a caller's mistake that the call refuses.
    target_compile_options(dawnlace_options INTERFACE -fno-sanitize=enum)
  endif()
  target_link_options(dawnlace_options INTERFACE -fsanitize=address,undefined)
endif()

# A module of the game folder's plugin/ directory, named as the system names
# it ("Velmoria.dll", "Script.dll", ...). It finds its neighbours through
# RPATH $ORIGIN.
function(dawnlace_module target file_name)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME "${file_name}" SUFFIX ".dll"
    LIBRARY_OUTPUT_DIRECTORY ${PLUGIN_DIR}
    BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN"
    BUILD_WITH_INSTALL_RPATH ON)
  target_link_libraries(${target} PRIVATE dawnlace_options)
endfunction()

# A module built only for tests (fixture script modules, layer modules...),
# placed in OUTPUT_DIR under FILE_NAME.dll.
function(dawnlace_test_module target file_name output_dir)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME "${file_name}" SUFFIX ".dll"
    LIBRARY_OUTPUT_DIRECTORY ${output_dir}
    BUILD_RPATH "${PLUGIN_DIR}")
  target_link_libraries(${target} PRIVATE dawnlace_options)
endfunction()

# A GoogleTest executable registered with CTest. Tests run from the build
# folder and find the platform layer and the engine through their RPATH.
# Each test is a CTest test of its own, run in a process of its own; with
# DAWNLACE_TEST_PER_PROGRAM, each program is one CTest test running all of
# its tests in one process (a sanitizer build spends much of its test time
# starting processes).
#
# In an optimised build a test program's own sources (those under a tests/
# folder) are compiled for debugging (-Og): they run for moments, and
# optimising them fully was a third of their compile, which is half the
# build. What they test is built as everywhere else.
function(dawnlace_test target)
  add_executable(${target} ${ARGN})
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    foreach(source IN LISTS ARGN)
      get_filename_component(path ${source} ABSOLUTE)
      file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${path})
      if(path MATCHES "(^|/)tests/")
        set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS -Og)
      endif()
    endforeach()
  endif()
  target_link_libraries(${target} PRIVATE dawnlace_options dawnlace_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${target} PROPERTIES
    BUILD_RPATH "${PLUGIN_DIR}"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(DAWNLACE_TEST_PCH)
    target_precompile_headers(${target} REUSE_FROM dawnlace_test_pch)
  endif()
  if(DAWNLACE_TEST_PER_PROGRAM)
    add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set_tests_properties(${target} PROPERTIES TIMEOUT 1200)
  else()
    include(GoogleTest)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# A Google Benchmark executable (run on demand, never by CTest).
function(dawnlace_benchmark target)
  if(NOT DAWNLACE_BENCHMARKS)
    return()
  endif()
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE dawnlace_options benchmark::benchmark)
  set_target_properties(${target} PROPERTIES
    BUILD_RPATH "${PLUGIN_DIR}"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
