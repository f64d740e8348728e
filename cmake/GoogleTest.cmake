# Native builds use the system's GoogleTest; cross builds compile it from the
# sources Debian's googletest package installs.
if(CMAKE_CROSSCOMPILING)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# Registers every test of a GoogleTest program with CTest.
function(quorlin_add_gtest target)
  if(CMAKE_CROSSCOMPILING)
    # One CTest entry per program: each start under the emulator costs time.
    add_test(NAME ${target} COMMAND ${target})
    if(MINGW)
      set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine_prefix)
    else()
      # The same scratch folders as native runs, beside which they may run.
      quorlin_scratch_folder(scratch ${target})
      set_tests_properties(${target} PROPERTIES ENVIRONMENT "TEST_TMPDIR=${scratch}")
    endif()
  else()
    # Every test runs as a process of its own, many at once, next to the
    # memcheck runs of the same programs: each program gets a scratch folder
    # of its own, and tests name their files after themselves within it.
    quorlin_scratch_folder(scratch ${target})
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "TEST_TMPDIR=${scratch}")
  endif()
endfunction()

# A folder in the build tree for one set of test processes to write in.
function(quorlin_scratch_folder out name)
  set(folder ${CMAKE_BINARY_DIR}/scratch/${name}/)
  file(MAKE_DIRECTORY ${folder})
  set(${out} ${folder} PARENT_SCOPE)
endfunction()
