# The manual page is dated by the newest release in CHANGELOG.md, whatever
# day it was built on.
#   cmake -DPAGE=<quorlin.1> -DCHANGELOG=<CHANGELOG.md> -P check_man_page_date.cmake
file(STRINGS "${CHANGELOG}" releases REGEX "^## [0-9]+\\.[0-9]+\\.[0-9]+ \\([0-9-]+\\)")
list(GET releases 0 newest)
string(REGEX MATCH "[0-9]+-[0-9]+-[0-9]+" date "${newest}")
file(STRINGS "${PAGE}" heading REGEX "^\\.TH ")
if(NOT heading MATCHES "\"${date}\"")
  message(FATAL_ERROR "the manual page's heading ${heading} is not dated ${date}, the newest release")
endif()
