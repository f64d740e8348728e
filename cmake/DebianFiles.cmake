# The two files a Debian package carries in its documentation folder, made
# from the project's own: `copyright`, the licence in Debian's machine-readable
# form, and `changelog.gz`, CHANGELOG.md as a Debian changelog (a package
# whose version has no Debian revision keeps its changelog there under that
# name). A version heading may carry its date, "## 1.1.0 (2027-03-01)"; one
# without (a version not released yet) takes the time of the build, or
# SOURCE_DATE_EPOCH when it is set.
function(quorlin_debian_files folder)
  file(MAKE_DIRECTORY ${folder})

  set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
  string(APPEND copyright "Upstream-Name: quorlin\n\nFiles: *\nCopyright: The Quorlin developers\nLicense: Expat\n")
  # The licence's text past its title and copyright line, each line indented
  # by a space and each empty line a lone dot.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX REPLACE "^[^\n]*\n\n[^\n]*\n\n" "" licence "${licence}")
  string(REGEX REPLACE "\n+$" "" licence "${licence}")
  string(REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REPLACE "\n" "\n " licence "${licence}")
  string(APPEND copyright " ${licence}\n")
  file(WRITE ${folder}/copyright "${copyright}")

  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(now "@$ENV{SOURCE_DATE_EPOCH}")
  else()
    string(TIMESTAMP now "@%s" UTC)
  endif()
  file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md markdown)
  # Semicolons and brackets would break the list of versions.
  string(REPLACE ";" "<semicolon>" markdown "${markdown}")
  string(REPLACE "[" "<opening>" markdown "${markdown}")
  string(REPLACE "]" "<closing>" markdown "${markdown}")
  string(REPLACE "\n## " ";## " parts "${markdown}")
  set(changelog "")
  foreach(part IN LISTS parts)
    if(NOT part MATCHES "^## ([0-9][0-9.]*)( \\(([0-9-]+)\\))?\n(.*)$")
      continue()  # the text before the first version
    endif()
    set(version ${CMAKE_MATCH_1})
    set(date "${CMAKE_MATCH_3}")
    set(text "${CMAKE_MATCH_4}")
    if(date STREQUAL "")
      set(date "${now}")
    endif()
    execute_process(COMMAND date -u -R -d "${date}" OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "CHANGELOG.md: ${version} has a date that date(1) does not read: ${date}")
    endif()
    # Every line of the version's text indented by two spaces, its list items
    # marked as Debian's are, blank lines between paragraphs kept, none at
    # either end.
    string(REGEX REPLACE "^\n+" "" text "${text}")
    string(REGEX REPLACE "\n+$" "" text "${text}")
    string(REGEX REPLACE "\n- " "\n* " text "\n${text}")
    string(REGEX REPLACE "\n([^\n])" "\n  \\1" text "${text}")
    string(APPEND changelog "quorlin (${version}) unstable; urgency=medium\n${text}\n\n")
    string(APPEND changelog " -- ${QUORLIN_PACKAGE_CONTACT}  ${stamp}\n\n")
  endforeach()
  if(changelog STREQUAL "")
    message(FATAL_ERROR "CHANGELOG.md names no version")
  endif()
  string(REGEX REPLACE "\n\n$" "\n" changelog "${changelog}")
  string(REPLACE "<semicolon>" ";" changelog "${changelog}")
  string(REPLACE "<opening>" "[" changelog "${changelog}")
  string(REPLACE "<closing>" "]" changelog "${changelog}")
  file(WRITE ${folder}/changelog "${changelog}")
  execute_process(COMMAND gzip -9 -n -f -k ${folder}/changelog RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not compress ${folder}/changelog")
  endif()
endfunction()
