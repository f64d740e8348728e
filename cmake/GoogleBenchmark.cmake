# Native builds use the system's Google Benchmark; cross builds compile it from
# Debian's source package, which .ci/install-deps unpacks into
# /usr/src/benchmark (the version of libbenchmark-dev).
set(QUORLIN_BENCHMARK_SOURCE /usr/src/benchmark CACHE PATH "Google Benchmark's sources, for cross builds")
if(CMAKE_CROSSCOMPILING)
  if(NOT EXISTS ${QUORLIN_BENCHMARK_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No Google Benchmark sources at ${QUORLIN_BENCHMARK_SOURCE}: "
                        "run .ci/install-deps (as root) to fetch them")
  endif()
  set(BENCHMARK_ENABLE_TESTING OFF CACHE BOOL "" FORCE)
  set(BENCHMARK_ENABLE_GTEST_TESTS OFF CACHE BOOL "" FORCE)
  set(BENCHMARK_ENABLE_INSTALL OFF CACHE BOOL "" FORCE)
  set(BENCHMARK_INSTALL_DOCS OFF CACHE BOOL "" FORCE)
  set(BENCHMARK_ENABLE_WERROR OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QUORLIN_BENCHMARK_SOURCE} ${CMAKE_BINARY_DIR}/benchmark EXCLUDE_FROM_ALL)
else()
  find_package(benchmark REQUIRED)
endif()
