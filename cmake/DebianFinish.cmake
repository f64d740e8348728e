# Run by CPack after its DEB generator (CPACK_POST_BUILD_SCRIPTS): what that
# generator cannot write, done to each .deb it made before it is copied out.
# - The sections Debian strips besides the symbols (.comment and .note, as
#   dh_strip does), and md5sums for the files as they then are.
# - Installed-Size as dpkg-gencontrol counts it: each regular file and link by
#   its size in KiB rounded up, each folder as 1 (CPack counts a link as a copy
#   of its target).
# - A static library stripped as dh_strip does.
# - Multi-Arch: CPACK_DEBIAN_PACKAGE_MULTIARCH (the library's packages: same),
#   or else foreign: the tool's programs serve any architecture's packages.
# - No postinst or postrm that only runs ldconfig, which CPack writes for any
#   library under /usr/lib.
# The package is built again with dpkg-deb, owned by root, its times clamped
# to SOURCE_DATE_EPOCH, so that every build from the same sources gives the
# same bytes.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(work "${package}" DIRECTORY)
  set(tree "${work}/finish-tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)

  file(GLOB_RECURSE objects LIST_DIRECTORIES true RELATIVE "${tree}" "${tree}/*")
  list(SORT objects)
  set(kib 0)
  set(sums "")
  foreach(object IN LISTS objects)
    if(object MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    set(path "${tree}/${object}")
    if(IS_SYMLINK "${path}")
      file(READ_SYMLINK "${path}" target)
      string(LENGTH "${target}" size)
    elseif(IS_DIRECTORY "${path}")
      math(EXPR kib "${kib} + 1")
      continue()
    else()
      execute_process(COMMAND file -b "${path}" OUTPUT_VARIABLE kind)
      if(kind MATCHES "^ELF ")
        execute_process(COMMAND objcopy --remove-section=.comment --remove-section=.note "${path}"
          COMMAND_ERROR_IS_FATAL ANY)
      elseif(kind MATCHES "^current ar archive")
        # A static library as dh_strip leaves it: no debug information, the
        # same sections gone, its members without times or owners.
        execute_process(COMMAND strip --strip-debug --remove-section=.comment --remove-section=.note
          --enable-deterministic-archives "${path}" COMMAND_ERROR_IS_FATAL ANY)
      endif()
      file(SIZE "${path}" size)
      file(MD5 "${path}" sum)
      string(APPEND sums "${sum}  ${object}\n")
    endif()
    math(EXPR kib "${kib} + (${size} + 1023) / 1024")
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")

  # The scripts CPack writes to run ldconfig, for any library under /usr/lib:
  # the plug-in is private to lib/quorlin/, in no folder ldconfig reads, and
  # the shared library's package runs ldconfig through its trigger. A postinst
  # of the package's own stays.
  foreach(script postinst postrm)
    if(EXISTS "${tree}/DEBIAN/${script}")
      file(READ "${tree}/DEBIAN/${script}" text)
      string(REGEX REPLACE "#![^\n]*|set -e|if \\[ \"\\$1\" = \"(remove|configure)\" \\]; then|ldconfig|fi|[ \t\n]" ""
        rest "${text}")
      if(rest STREQUAL "")
        file(REMOVE "${tree}/DEBIAN/${script}")
      elseif(script STREQUAL "postrm")
        message(FATAL_ERROR "DebianFinish: a postrm that does more than run ldconfig:\n${text}")
      endif()
    endif()
  endforeach()

  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "Installed-Size: [0-9]+" "Installed-Size: ${kib}" control "${control}")
  if(NOT control MATCHES "\nMulti-Arch:")
    set(multiarch foreign)
    if(CPACK_DEBIAN_PACKAGE_MULTIARCH)
      set(multiarch "${CPACK_DEBIAN_PACKAGE_MULTIARCH}")
    endif()
    string(REGEX REPLACE "(Architecture: [^\n]*\n)" "\\1Multi-Arch: ${multiarch}\n" control "${control}")
  endif()
  file(WRITE "${tree}/DEBIAN/control" "${control}")

  file(REMOVE "${package}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build "${tree}" "${package}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
