# Helpers shared by every subsystem's CMakeLists.txt.

# Installed headers live in their own folder, so their plain names (w32udp.h, VLNK3.h) cannot
# clash with another package's.
set(KAVO_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/KAVO3)
set(KAVO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/KAVO3)
set(KAVO_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# kavo_check_bool(VAR): VAR holds one of CMake's boolean constants, else configure stops.
function(kavo_check_bool var)
  string(TOUPPER "${${var}}" value)
  if(NOT value MATCHES "^(ON|OFF|TRUE|FALSE|YES|NO|Y|N|1|0)$")
    message(FATAL_ERROR "${var} is '${${var}}': use ON or OFF")
  endif()
endfunction()

# kavo_shared_library(NAME VERSION_SCRIPT file SOURCES ... [LIBS ...])
# A deliverable: hidden visibility by default, exports only what the version script lists
# (checked by the test NAME_exports), no undefined symbols left for the loader to find
# elsewhere. Versioned SONAME (libNAME.so.1), installed into the library folder with a RUNPATH
# of $ORIGIN, and part of the CMake package KAVO3 and of the pkg-config files.
function(kavo_shared_library name)
  cmake_parse_arguments(ARG "" "VERSION_SCRIPT" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN")
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${KAVO_INSTALL_INCLUDEDIR}>)
  if(ARG_VERSION_SCRIPT)
    target_link_options(${name} PRIVATE "-Wl,--version-script=${ARG_VERSION_SCRIPT}")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${ARG_VERSION_SCRIPT})
    add_test(NAME ${name}_exports
      COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check_exports.sh $<TARGET_FILE:${name}> ${ARG_VERSION_SCRIPT})
  endif()
  if(NOT KAVO_SANITIZE)
    target_link_options(${name} PRIVATE "-Wl,--no-undefined")
  endif()
  if(ARG_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
  install(TARGETS ${name} EXPORT KAVO3Targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set_property(GLOBAL APPEND PROPERTY KAVO_LIBRARIES ${name})
endfunction()

# kavo_program(NAME): installs the program NAME into the program folder, finding its libraries
# through a RUNPATH relative to itself.
function(kavo_program name)
  file(RELATIVE_PATH to_libdir /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libdir}")
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# The libraries of the project that target links, directly or through static and interface
# libraries, into out_var.
function(kavo_library_deps target out_var)
  get_property(libraries GLOBAL PROPERTY KAVO_LIBRARIES)
  set(deps "")
  set(seen "")
  get_target_property(pending ${target} LINK_LIBRARIES)
  while(pending)
    list(POP_FRONT pending item)
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    if(item IN_LIST libraries)
      list(APPEND deps ${item})
      continue()
    endif()
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${item} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(more ${item} LINK_LIBRARIES)
      if(more)
        list(APPEND pending ${more})
      endif()
    endif()
    get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND pending ${more})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES deps)
  set(${out_var} ${deps} PARENT_SCOPE)
endfunction()

# kavo_install_package(): the CMake package KAVO3 (imported targets KAVO3::<library>) and one
# pkg-config file per library, named after it. Called once every library exists.
function(kavo_install_package)
  include(CMakePackageConfigHelpers)
  install(EXPORT KAVO3Targets NAMESPACE KAVO3:: DESTINATION ${KAVO_INSTALL_CMAKEDIR})
  file(WRITE ${CMAKE_BINARY_DIR}/package/KAVO3Config.cmake
    "# The KAVO3 libraries as imported targets KAVO3::<library>.\n"
    "include(\"\${CMAKE_CURRENT_LIST_DIR}/KAVO3Targets.cmake\")\n")
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/KAVO3ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/package/KAVO3Config.cmake
    ${CMAKE_BINARY_DIR}/package/KAVO3ConfigVersion.cmake
    DESTINATION ${KAVO_INSTALL_CMAKEDIR})

  # The .pc files name the prefix given to `cmake --install` (--prefix P), which may differ
  # from the one configured: they are written from templates when the tree is installed.
  get_property(libraries GLOBAL PROPERTY KAVO_LIBRARIES)
  foreach(lib IN LISTS libraries)
    kavo_library_deps(${lib} deps)
    set(requires "")
    if(deps)
      list(JOIN deps " " requires)
      set(requires "Requires.private: ${requires}\n")
    endif()
    set(template ${CMAKE_BINARY_DIR}/package/${lib}.pc.in)
    set(pc ${CMAKE_BINARY_DIR}/package/installed/${lib}.pc)
    file(WRITE ${template}
      "prefix=@KAVO_PC_PREFIX@\n"
      "libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}\n"
      "includedir=\${prefix}/${KAVO_INSTALL_INCLUDEDIR}\n"
      "\n"
      "Name: ${lib}\n"
      "Description: KAVO3 library ${lib}\n"
      "Version: ${PROJECT_VERSION}\n"
      "${requires}"
      "Cflags: -I\${includedir}\n"
      "Libs: -L\${libdir} -l${lib}\n")
    install(CODE "set(KAVO_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
      configure_file(\"${template}\" \"${pc}\" @ONLY)")
    install(FILES ${pc} DESTINATION ${KAVO_INSTALL_PKGCONFIGDIR})
  endforeach()
endfunction()

# kavo_test(NAME SOURCES ... [LIBS ...] [TIMEOUT s] [SERIAL])
# One GoogleTest executable in build/tests/bin; each test runs in its own process and its own
# temporary working directory (tests/support/test_main.cpp). SERIAL marks tests that bind a
# fixed local port (the video relay's 9877) so CTest never runs two of them at once.
function(kavo_test name)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kavo_test_main ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  set(props TIMEOUT ${ARG_TIMEOUT}
    FAIL_REGULAR_EXPRESSION "ERROR: (Address|Thread|Leak|Undefined)Sanitizer|WARNING: ThreadSanitizer|runtime error:")
  if(ARG_SERIAL)
    list(APPEND props RESOURCE_LOCK fixed_port_9877)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# kavo_benchmark(NAME SOURCES ... [LIBS ...]): a Google Benchmark program in build/bench, built
# but not run by CTest.
function(kavo_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KAVO_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
