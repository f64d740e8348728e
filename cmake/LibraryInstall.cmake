# The library people link, for C and C++ programs, under GNUInstallDirs:
#   lib/libquorlin.so.1 (and .so.1.0.0, .so)   the shared library, soname 1
#   lib/libquorlin.a                           the static library
#   include/quorlin.h, include/quorlin_version.h
#   lib/pkgconfig/quorlin.pc                   pkg-config --cflags --libs quorlin
#   lib/cmake/quorlin/                         find_package(quorlin): quorlin::quorlin, quorlin::quorlin_static
# On Windows the DLL goes to bin/ and its import library to lib/.
#
# The packages hold the tool and the plug-in alone, so the builds that make
# them (the Debian package's, the Windows zips') leave the library out unless
# asked: QUORLIN_INSTALL_LIBRARY.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(WIN32 OR QUORLIN_PACKAGE_DEBIAN)
  set(install_library_default OFF)
else()
  set(install_library_default ON)
endif()
option(QUORLIN_INSTALL_LIBRARY "Install libquorlin, quorlin.h, quorlin.pc and the CMake package" ${install_library_default})

if(QUORLIN_INSTALL_LIBRARY)
  set(cmake_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/quorlin)
  install(TARGETS quorlin_shared quorlin_static EXPORT quorlinTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT library
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/engine/include/quorlin.h ${QUORLIN_GENERATED_INCLUDE}/quorlin_version.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT library)
  install(EXPORT quorlinTargets NAMESPACE quorlin:: FILE quorlinTargets.cmake
    DESTINATION ${cmake_package_dir} COMPONENT library)
  configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/quorlinConfig.cmake.in
    ${CMAKE_BINARY_DIR}/quorlinConfig.cmake INSTALL_DESTINATION ${cmake_package_dir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/quorlinConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/quorlinConfig.cmake ${CMAKE_BINARY_DIR}/quorlinConfigVersion.cmake
    DESTINATION ${cmake_package_dir} COMPONENT library)
  # The .pc file finds the prefix from where it lies, so that an install
  # under another prefix (cmake --install --prefix) needs no other.
  file(RELATIVE_PATH QUORLIN_PC_PREFIX_FROM_PCDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/quorlin.pc.in ${CMAKE_BINARY_DIR}/quorlin.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/quorlin.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT library)
endif()
