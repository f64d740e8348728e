# Run by CPack after its ZIP generator (CPACK_POST_BUILD_SCRIPTS): each zip it
# made is written again with its files in the order of their names. CPack adds
# them in the order the file system lists them, which differs from one file
# system to another; every time in the zip is SOURCE_DATE_EPOCH, as CPack has
# it, so that every build from the same sources gives the same bytes.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.zip$")
    continue()
  endif()
  get_filename_component(work "${package}" DIRECTORY)
  set(tree "${work}/finish-zip")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${package}" WORKING_DIRECTORY "${tree}"
    COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE files RELATIVE "${tree}" "${tree}/*")
  list(SORT files)
  list(JOIN files "\n" listing)
  file(WRITE "${work}/finish-zip.list" "${listing}\n")
  file(REMOVE "${package}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${package}" --format=zip
      "--files-from=${work}/finish-zip.list"
    WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}" "${work}/finish-zip.list")
endforeach()
