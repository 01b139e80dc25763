# Helpers shared by every subsystem's CMakeLists.txt.

# kavo_shared_library(NAME VERSION_SCRIPT file SOURCES ... [LIBS ...])
# A deliverable: hidden visibility by default, exports only what the version script lists,
# no undefined symbols left for the loader to find elsewhere.
function(kavo_shared_library name)
  cmake_parse_arguments(ARG "" "VERSION_SCRIPT" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/include)
  if(ARG_VERSION_SCRIPT)
    target_link_options(${name} PRIVATE "-Wl,--version-script=${ARG_VERSION_SCRIPT}")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${ARG_VERSION_SCRIPT})
  endif()
  if(NOT KAVO_SANITIZE)
    target_link_options(${name} PRIVATE "-Wl,--no-undefined")
  endif()
  if(ARG_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
endfunction()

# kavo_test(NAME SOURCES ... [LIBS ...] [TIMEOUT s] [SERIAL])
# One GoogleTest executable; each test runs in its own process and its own temporary
# working directory (tests/support/test_main.cpp). SERIAL marks tests that bind a fixed
# local port (the video relay's 9877) so CTest never runs two of them at once.
function(kavo_test name)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  # A test program whose sources are still being written is left out until they all exist.
  foreach(src IN LISTS ARG_SOURCES)
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(NOT EXISTS ${src})
      message(STATUS "${name}: ${src} missing, test left out")
      return()
    endif()
  endforeach()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kavo_test_main ${ARG_LIBS})
  set(props TIMEOUT ${ARG_TIMEOUT}
    FAIL_REGULAR_EXPRESSION "ERROR: (Address|Thread|Leak|Undefined)Sanitizer|WARNING: ThreadSanitizer|runtime error:")
  if(ARG_SERIAL)
    list(APPEND props RESOURCE_LOCK fixed_port_9877)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# kavo_benchmark(NAME SOURCES ... [LIBS ...]): a Google Benchmark program, built but not run by CTest.
function(kavo_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KAVO_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# kavo_export_test(TARGET list_file): a test that the shared library exports exactly the
# symbols in list_file (demangled, one a line, in any order; '#' starts a comment).
function(kavo_export_test target list_file)
  add_test(NAME ${target}_exports
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check_exports.sh $<TARGET_FILE:${target}> ${list_file})
endfunction()
