# What `cmake --install` puts where, and the packages CPack makes of it.
#
# Linux and other Unix systems, under the prefix (/usr/local, or /usr in the
# Debian package; the same layout under either):
#   bin/quorlin                                   the tool
#   lib/quorlin/posix/uuencode, uudecode          links to it: the tool under POSIX's names
#   lib/quorlin/quorlin.so                        the plug-in, for a host's developer
#   share/man/man1/quorlin.1.gz                   the manual page
#   share/bash-completion/completions/quorlin     bash completion
#   share/zsh/site-functions/_quorlin             zsh completion (QUORLIN_ZSH_COMPLETION_DIR)
#   share/doc/quorlin/                            README.md.gz, class-reference.md.gz, and
#                                                 either LICENSE, THIRD-PARTY-NOTICES.txt and
#                                                 CHANGELOG.md, or in the Debian package
#                                                 copyright and changelog.gz, which hold them
# Windows, everything in one folder that runs from wherever it is unpacked:
#   quorlin.exe, README.md, CHANGELOG.md, LICENSE, THIRD-PARTY-NOTICES.txt
#
# Two components stay out of a plain install and feed the plug-in bundle
# (CPackPluginBundleConfig.cmake): plugin_bundle, the plug-in in a folder named
# after its platform, from every build; bundle_docs, the class reference, the
# changelog, the licence and the third-party notices, from the Linux build that
# makes the bundle.
include(GNUInstallDirs)

set(QUORLIN_ZSH_COMPLETION_DIR "${CMAKE_INSTALL_DATAROOTDIR}/zsh/site-functions" CACHE STRING
  "Where zsh completion goes, under the prefix (Debian's zsh reads share/zsh/vendor-completions)")
option(QUORLIN_PACKAGE_DEBIAN "Install what a Debian package holds besides: its copyright and changelog files" OFF)
set(QUORLIN_PACKAGE_CONTACT "The Quorlin developers <quorlin@example.org>" CACHE STRING
  "The maintainer named in the Debian package")

set(licences ${PROJECT_SOURCE_DIR}/LICENSE)
# The code of others that the programs and libraries hold (CLI11, the GCC
# run-time, winpthreads and the mingw-w64 run-time), with its licences.
set(notices_source ${CMAKE_CURRENT_LIST_DIR}/third-party-notices.txt)
set(notices ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
configure_file(${notices_source} ${notices} COPYONLY)
set(class_reference ${PROJECT_SOURCE_DIR}/doc/class-reference.md)

if(WIN32)
  install(TARGETS quorlin RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${licences} ${notices}
    DESTINATION .)
else()
  # The same lib/quorlin under every prefix (not the multiarch libdir that
  # GNUInstallDirs gives /usr): a folder of the package's own, which the
  # maintainer scripts name.
  set(plugin_dir lib/quorlin)
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorlin)
  # A library that is loaded, never run: not executable.
  install(TARGETS quorlin_plugin LIBRARY DESTINATION ${plugin_dir}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  install(TARGETS quorlin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The tool under POSIX's names: relative links beside the plug-in, which the
  # Debian package offers as /usr/bin/uuencode and uudecode wherever no other
  # package holds those names (cmake/debian/postinst).
  set(posix_dir ${plugin_dir}/posix)
  file(RELATIVE_PATH tool_from_posix /p/${posix_dir} /p/${CMAKE_INSTALL_BINDIR}/quorlin)
  set(posix_links ${CMAKE_BINARY_DIR}/posix-links)
  file(MAKE_DIRECTORY ${posix_links})
  foreach(name uuencode uudecode)
    file(CREATE_LINK ${tool_from_posix} ${posix_links}/${name} SYMBOLIC)
    install(FILES ${posix_links}/${name} DESTINATION ${posix_dir})
  endforeach()
  install(FILES ${QUORLIN_MAN_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/completions/quorlin.bash
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME quorlin)
  install(FILES ${PROJECT_SOURCE_DIR}/completions/_quorlin DESTINATION ${QUORLIN_ZSH_COMPLETION_DIR})
  # The large documents compressed, as Debian keeps them (gzip -n: no name or
  # time in the file, so that every build gives the same bytes).
  set(compressed_docs)
  foreach(document ${PROJECT_SOURCE_DIR}/README.md ${class_reference})
    get_filename_component(name ${document} NAME)
    set(output ${CMAKE_BINARY_DIR}/docs/${name}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/docs
      COMMAND /bin/sh -c "gzip -9 -n -c \"$0\" > \"$1\"" ${document} ${output}
      DEPENDS ${document}
      VERBATIM)
    list(APPEND compressed_docs ${output})
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS ${compressed_docs})
  install(FILES ${compressed_docs} DESTINATION ${doc_dir})
  if(QUORLIN_PACKAGE_DEBIAN)
    # Debian's own forms of the licences and the changelog, in place of
    # LICENSE, the notices and CHANGELOG.md.
    include(${CMAKE_CURRENT_LIST_DIR}/DebianFiles.cmake)
    quorlin_debian_files(${CMAKE_BINARY_DIR}/debian)
    install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
      DESTINATION ${doc_dir})
  else()
    install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${licences} ${notices} DESTINATION ${doc_dir})
  endif()
endif()

# The plug-in bundle's parts.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(bundle_platform windows-x86)
elseif(WIN32)
  set(bundle_platform windows-x86-64)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(bundle_platform linux-x86-64)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(bundle_platform linux-arm64)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" bundle_platform)
endif()
# A Windows DLL is a RUNTIME file, a Linux library a LIBRARY one; each kind
# takes its own component.
install(TARGETS quorlin_plugin
  RUNTIME DESTINATION ${bundle_platform} COMPONENT plugin_bundle EXCLUDE_FROM_ALL
  LIBRARY DESTINATION ${bundle_platform} COMPONENT plugin_bundle EXCLUDE_FROM_ALL
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${class_reference} ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${licences} ${notices}
  DESTINATION . COMPONENT bundle_docs EXCLUDE_FROM_ALL)

# Packages: the Debian package on Linux, a zip on Windows; every name and
# every version field from project().
set(CPACK_PACKAGE_NAME quorlin)
set(CPACK_PACKAGE_VENDOR "The Quorlin developers")
set(CPACK_PACKAGE_CONTACT "${QUORLIN_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "UU-encode files and streams, and decode UU text")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_PACKAGE_FILE_NAME quorlin-${PROJECT_VERSION}-win32)
  else()
    set(CPACK_PACKAGE_FILE_NAME quorlin-${PROJECT_VERSION}-win64)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The maintainer scripts and the file triggers that offer the POSIX names.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
    ${CMAKE_CURRENT_LIST_DIR}/debian/prerm ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
  # The summary is the first line of the package's description; this is the
  # rest.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "quorlin encodes any bytes as UU text, lines of printable characters that pass
through mail and other channels made for text, and decodes such text back into
the bytes. Its text is the portable form that GNU and busybox uudecode and
Python read; it reads lines ended by LF, CR LF or CR, text before the begin
line and lines whose trailing spaces were stripped, in the UU and the base64
form, every file of a text. It offers uuencode and uudecode with POSIX's
syntax wherever no other package (GNU sharutils) provides them. Decoding
never replaces a file without -f, never writes through a symbolic link, and
leaves an old file as it was when a run fails.
.
The package also holds the Quorlin plug-in library for the Xojo application
host, with its class reference, for a host's developer.")
endif()
# What CPack's generators cannot do, done to the packages they made: for a
# .deb, Installed-Size from the files themselves (CPack counts a link as a copy
# of its target), Multi-Arch: foreign, the sections Debian strips, and no
# ldconfig for a private plug-in in lib/quorlin/; for a zip, its files in the
# order of their names, whatever the file system's.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianFinish.cmake ${CMAKE_CURRENT_LIST_DIR}/ZipFinish.cmake)
include(CPack)

# The plug-in bundle, quorlin-plugin-<version>.zip: the plug-in of each
# platform's build, each in its folder, with the class reference. The other
# builds are named by QUORLIN_BUNDLE_BUILDS; those marked optional with a
# leading "?" are left out when they were not built.
set(QUORLIN_BUNDLE_BUILDS "" CACHE STRING
  "The build folders whose plug-ins join this build's in the bundle; a leading ? marks one that may be absent")
configure_file(${CMAKE_CURRENT_LIST_DIR}/PluginBundleConfig.cmake.in ${CMAKE_BINARY_DIR}/CPackPluginBundleConfig.cmake
  @ONLY)

# The library people link (libquorlin, quorlin.h, quorlin.pc, the CMake package).
include(${CMAKE_CURRENT_LIST_DIR}/LibraryInstall.cmake)
