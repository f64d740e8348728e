# The library people link, for C and C++ programs, under GNUInstallDirs:
#   lib/libquorlin.so.1 (and .so.1.0.0, .so)   the shared library, soname 1
#   lib/libquorlin.a                           the static library
#   include/quorlin.h, include/quorlin_version.h
#   lib/pkgconfig/quorlin.pc                   pkg-config --cflags --libs quorlin
#   lib/cmake/quorlin/                         find_package(quorlin): quorlin::quorlin, quorlin::quorlin_static
# On Windows the DLL goes to bin/ and its import library to lib/.
#
# The tool's packages (the Debian package, the Windows zips) leave the library
# out unless asked: QUORLIN_INSTALL_LIBRARY. The Debian build has the library
# in two packages of its own, made by CPackLibraryConfig.cmake from two
# components that a plain install leaves out (EXCLUDE_FROM_ALL), in Debian's
# multiarch folder (lib/x86_64-linux-gnu):
#   libquorlin1      the shared library (.so.1 and the file it names), its
#                    copyright and changelog
#   libquorlin-dev   the .so link, the static library, the headers, quorlin.pc,
#                    the CMake package and doc/library.md
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(WIN32 OR QUORLIN_PACKAGE_DEBIAN)
  set(install_library_default OFF)
else()
  set(install_library_default ON)
endif()
option(QUORLIN_INSTALL_LIBRARY "Install libquorlin, quorlin.h, quorlin.pc and the CMake package" ${install_library_default})

# The library's install rules: under lib_dir, the shared library in
# runtime_component, its link and everything for developers in
# dev_component; EXCLUDE_FROM_ALL or not.
function(quorlin_install_library lib_dir runtime_component dev_component exclude)
  set(cmake_package_dir ${lib_dir}/cmake/quorlin)
  install(TARGETS quorlin_shared quorlin_static EXPORT quorlinTargets
    LIBRARY DESTINATION ${lib_dir} COMPONENT ${runtime_component} NAMELINK_COMPONENT ${dev_component} ${exclude}
    ARCHIVE DESTINATION ${lib_dir} COMPONENT ${dev_component} ${exclude}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${runtime_component} ${exclude}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/engine/include/quorlin.h ${QUORLIN_GENERATED_INCLUDE}/quorlin_version.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT ${dev_component} ${exclude})
  install(EXPORT quorlinTargets NAMESPACE quorlin:: FILE quorlinTargets.cmake
    DESTINATION ${cmake_package_dir} COMPONENT ${dev_component} ${exclude})
  configure_package_config_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/quorlinConfig.cmake.in
    ${CMAKE_BINARY_DIR}/quorlinConfig.cmake INSTALL_DESTINATION ${cmake_package_dir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/quorlinConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/quorlinConfig.cmake ${CMAKE_BINARY_DIR}/quorlinConfigVersion.cmake
    DESTINATION ${cmake_package_dir} COMPONENT ${dev_component} ${exclude})
  # The .pc file finds the prefix from where it lies, so that an install
  # under another prefix (cmake --install --prefix) needs no other.
  set(CMAKE_INSTALL_LIBDIR ${lib_dir})
  file(RELATIVE_PATH QUORLIN_PC_PREFIX_FROM_PCDIR /prefix/${lib_dir}/pkgconfig /prefix)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/quorlin.pc.in ${CMAKE_BINARY_DIR}/quorlin.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/quorlin.pc DESTINATION ${lib_dir}/pkgconfig COMPONENT ${dev_component} ${exclude})
endfunction()

if(QUORLIN_INSTALL_LIBRARY)
  quorlin_install_library(${CMAKE_INSTALL_LIBDIR} library library "")
elseif(QUORLIN_PACKAGE_DEBIAN AND NOT WIN32)
  if(NOT CMAKE_LIBRARY_ARCHITECTURE)
    message(FATAL_ERROR "The Debian packages of the library need the multiarch folder (CMAKE_LIBRARY_ARCHITECTURE)")
  endif()
  quorlin_install_library(lib/${CMAKE_LIBRARY_ARCHITECTURE} libquorlin1 libquorlin-dev EXCLUDE_FROM_ALL)
  # Each package's documentation folder: the copyright (the licence alone:
  # the library loads the C++ run-time as a library and holds no code of
  # others) and the changelog; the guide, compressed, for developers.
  foreach(package libquorlin1 libquorlin-dev)
    install(FILES ${CMAKE_BINARY_DIR}/debian/library/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${package} EXCLUDE_FROM_ALL)
  endforeach()
  set(library_guide ${CMAKE_BINARY_DIR}/docs/library.md.gz)
  add_custom_command(OUTPUT ${library_guide}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/docs
    COMMAND /bin/sh -c "gzip -9 -n -c \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/doc/library.md ${library_guide}
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/library.md
    VERBATIM)
  add_custom_target(library_guide ALL DEPENDS ${library_guide})
  install(FILES ${library_guide} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libquorlin-dev
    COMPONENT libquorlin-dev EXCLUDE_FROM_ALL)
  # The control files under the names dpkg gives them.
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/libquorlin1.shlibs ${CMAKE_BINARY_DIR}/debian/library/shlibs
    COPYONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/libquorlin1.symbols ${CMAKE_BINARY_DIR}/debian/library/symbols
    COPYONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/libquorlin1.triggers ${CMAKE_BINARY_DIR}/debian/library/triggers
    COPYONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/LibraryPackageConfig.cmake.in
    ${CMAKE_BINARY_DIR}/CPackLibraryConfig.cmake @ONLY)
endif()
