# Sanitizer builds. QUORVANE_SANITIZED tells the tree to skip what a sanitizer build does not need
# (benchmarks, the bundle install, the host program).
set(QUORVANE_SANITIZED OFF)
set(_qv_count 0)
foreach(opt QUORVANE_RTSAN QUORVANE_ASAN QUORVANE_TSAN QUORVANE_FUZZ)
  if(${opt})
    math(EXPR _qv_count "${_qv_count} + 1")
  endif()
endforeach()
if(_qv_count GREATER 1)
  message(FATAL_ERROR "Choose one of QUORVANE_RTSAN, QUORVANE_ASAN, QUORVANE_TSAN, QUORVANE_FUZZ per build folder")
endif()

if(QUORVANE_RTSAN)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 20)
    message(FATAL_ERROR "QUORVANE_RTSAN needs clang 20 or newer (configure with CMAKE_CXX_COMPILER=clang++-22)")
  endif()
  add_compile_options(-fsanitize=realtime -g)
  add_link_options(-fsanitize=realtime)
  set(QUORVANE_SANITIZED ON)
elseif(QUORVANE_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g)
  add_link_options(-fsanitize=address,undefined)
  set(QUORVANE_SANITIZED ON)
elseif(QUORVANE_TSAN)
  add_compile_options(-fsanitize=thread -g)
  add_link_options(-fsanitize=thread)
  set(QUORVANE_SANITIZED ON)
elseif(QUORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUORVANE_FUZZ needs clang (configure with CMAKE_CXX_COMPILER=clang++-22)")
  endif()
  # Everything is built with the fuzzer's coverage and ASan+UBSan; only the fuzz target links
  # libFuzzer itself (tests/fuzz), and no other test is built.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -g)
  add_link_options(-fsanitize=address,undefined)
  set(QUORVANE_SANITIZED ON)
endif()

# quorvane_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [TIMEOUT seconds])
# A test labelled "realtime" runs in the RealtimeSanitizer build, one labelled "threading" in the
# ThreadSanitizer build; the plain and ASan builds run every test. TIMEOUT is ctest's limit for
# each of the program's tests.
function(quorvane_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(QUORVANE_FUZZ)
    return()
  endif()
  if(QUORVANE_RTSAN AND NOT "realtime" IN_LIST T_LABELS)
    return()
  endif()
  if(QUORVANE_TSAN AND NOT "threading" IN_LIST T_LABELS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  quorvane_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  # Labels and limits go on after discovery: gtest_discover_tests hands its PROPERTIES through a generated
  # script that splits a list of labels apart, so only the first would stick. The discovery script
  # leaves the test names in ${name}_TESTS for the include files that follow it.
  set(_qv_properties "")
  if(T_LABELS)
    string(APPEND _qv_properties " LABELS \"${T_LABELS}\"")
  endif()
  if(T_TIMEOUT)
    string(APPEND _qv_properties " TIMEOUT ${T_TIMEOUT}")
  endif()
  if(_qv_properties)
    set(_qv_label_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${_qv_label_file}"
      "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES${_qv_properties})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_qv_label_file}")
  endif()
endfunction()

find_package(GTest REQUIRED)
