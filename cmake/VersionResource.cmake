# Windows: a version resource in the tool and the plug-in (file and product
# version, name, description, copyright), from cmake/version.rc.in and the
# project's one version, compiled by MinGW's windres. The copyright's years run
# from the first release's to the newest version's in CHANGELOG.md.
#   quorlin_version_resource(<target> <file name> <description> <APP|DLL>)
enable_language(RC)

file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md quorlin_rc_headings REGEX "^## [0-9][0-9.]* \\([0-9-]+\\)$")
set(QUORLIN_RC_YEARS "")
foreach(heading IN LISTS quorlin_rc_headings)
  string(REGEX REPLACE "^.*\\(([0-9][0-9][0-9][0-9]).*$" "\\1" year "${heading}")
  if(QUORLIN_RC_YEARS STREQUAL "" OR year GREATER QUORLIN_RC_YEARS)
    set(QUORLIN_RC_YEARS ${year})
  endif()
endforeach()
if(QUORLIN_RC_YEARS STREQUAL "")
  message(FATAL_ERROR "CHANGELOG.md has no dated version for the version resource's copyright")
endif()
if(NOT QUORLIN_RC_YEARS STREQUAL QUORLIN_COPYRIGHT_SINCE)
  set(QUORLIN_RC_YEARS ${QUORLIN_COPYRIGHT_SINCE}-${QUORLIN_RC_YEARS})
endif()

function(quorlin_version_resource target file description type)
  set(QUORLIN_RC_VERSION "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(QUORLIN_RC_NAME ${target})
  set(QUORLIN_RC_FILE ${file})
  set(QUORLIN_RC_DESCRIPTION "${description}")
  set(QUORLIN_RC_FILETYPE VFT_${type})
  set(rc ${CMAKE_BINARY_DIR}/version-resource/${target}.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
