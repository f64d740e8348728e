# Checks the class reference against the class definition the plug-in
# registers: every property and method declaration of host/class_declarations.h
# appears in the reference, in a section of its own, headed by the member's
# name, that has a row for each of its parameters; every error value of the engine has a row in the
# ErrorValue table; with README, every example of the README's section on
# application code appears in the reference as it is.
#   cmake -DREFERENCE=<class-reference.md> -DCLASS=<class_declarations.h>
#         -DERRORS=<quorlin/coder.h> [-DREADME=<README.md>] -P check_class_reference.cmake
cmake_minimum_required(VERSION 3.25)

function(read_text file out)
  file(READ "${file}" text)
  # Brackets and semicolons would break CMake's lists.
  string(REPLACE "[" "<" text "${text}")
  string(REPLACE "]" ">" text "${text}")
  string(REPLACE ";" "," text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

read_text("${REFERENCE}" reference)
read_text("${CLASS}" class)
set(failures "")

# The reference's sections, from one "### " heading to the next.
string(REPLACE "\n### " ";### " sections "${reference}")

# The section headed by the member's name whose text shows the declaration in
# code quotes, with the spaces after its commas taken out; empty when there is
# none.
function(section_of declaration out)
  set(${out} "" PARENT_SCOPE)
  string(REGEX MATCH "^[A-Za-z]+" member "${declaration}")
  foreach(section IN LISTS sections)
    if(NOT section MATCHES "^### ${member}([^A-Za-z]|$)")
      continue()
    endif()
    string(REPLACE ", " "," compact "${section}")
    string(FIND "${compact}" "`${declaration}`" at)
    if(at GREATER -1)
      set(${out} "${section}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Properties: Property kName{"Name", "Type"}, a declaration "Name as Type".
set(properties "")
string(REGEX MATCHALL "Property k[A-Za-z]+\\{\"[^\"]*\", \"[^\"]*\"\\}" rows "${class}")
foreach(row IN LISTS rows)
  string(REGEX MATCH "\\{\"([^\"]*)\", \"([^\"]*)\"" _ "${row}")
  list(APPEND properties "${CMAKE_MATCH_1} as ${CMAKE_MATCH_2}")
endforeach()

# Methods: const char* kName = "..." "...";, adjacent literals joined as the
# compiler joins them; the class's own name is none.
set(methods "")
string(REGEX REPLACE "\"[ \t\n]*\"" "" joined "${class}")
string(REGEX MATCHALL "const char\\* k[A-Za-z]+ =[ \t\n]*\"[^\"]*\"" rows "${joined}")
foreach(row IN LISTS rows)
  if(row MATCHES "kClassName")
    continue()
  endif()
  string(REGEX MATCH "\"([^\"]*)\"" _ "${row}")
  list(APPEND methods "${CMAKE_MATCH_1}")
endforeach()

list(LENGTH properties property_count)
list(LENGTH methods method_count)
if(property_count LESS 1 OR method_count LESS 1)
  message(FATAL_ERROR "found ${property_count} properties and ${method_count} methods in ${CLASS}")
endif()

foreach(declaration IN LISTS properties methods)
  section_of("${declaration}" section)
  if(section STREQUAL "")
    list(APPEND failures "no section shows `${declaration}`")
    continue()
  endif()
  if(declaration MATCHES "^[A-Za-z]+\\((.+)\\)")
    string(REPLACE "," ";" parameters "${CMAKE_MATCH_1}")
    foreach(parameter IN LISTS parameters)
      string(REGEX REPLACE " as .*$" "" name "${parameter}")
      string(FIND "${section}" "\n| `${name}` |" row)
      if(row EQUAL -1)
        list(APPEND failures "the section of `${declaration}` has no row for its parameter ${name}")
      endif()
    endforeach()
  endif()
endforeach()

# The error values, each a row of the ErrorValue table.
file(STRINGS "${ERRORS}" error_lines REGEX "^ *kError[A-Za-z]+ = -?[0-9]+")
if(NOT error_lines)
  message(FATAL_ERROR "no error values found in ${ERRORS}")
endif()
foreach(line IN LISTS error_lines)
  string(REGEX MATCH "= (-?[0-9]+)" _ "${line}")
  string(FIND "${reference}" "\n| ${CMAKE_MATCH_1} |" row)
  if(row EQUAL -1)
    list(APPEND failures "the ErrorValue table has no row for ${CMAKE_MATCH_1}")
  endif()
endforeach()

if(README)
  read_text("${README}" readme)
  string(REGEX MATCH "\n## Using `Quorlin` from application code\n.*" host_section "${readme}")
  string(REGEX REPLACE "^\n## [^\n]*\n" "" host_section "${host_section}")
  string(REGEX REPLACE "\n## .*$" "" host_section "${host_section}")
  string(REGEX MATCHALL "```xojo\n[^`]*```" examples "${host_section}")
  if(NOT examples)
    list(APPEND failures "no examples found in the README's section on application code")
  endif()
  foreach(example IN LISTS examples)
    string(FIND "${reference}" "${example}" at)
    if(at EQUAL -1)
      list(APPEND failures "the reference lacks the README's example:\n${example}")
    endif()
  endforeach()
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "the class reference ${REFERENCE}:\n  ${text}")
endif()
message(STATUS "the class reference shows all ${property_count} properties and ${method_count} methods")
