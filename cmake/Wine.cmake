# Cross-built Windows programs run under Wine, in a prefix of the build's own
# and with Wine's debug output off, so that ctest runs them as it runs native
# ones. The first test creates the prefix; every other test waits for it.
set(QUORLIN_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
# No Mono or Gecko: nothing here needs them, and a new prefix must not ask.
set(QUORLIN_WINE_ENV WINEPREFIX=${QUORLIN_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env;${QUORLIN_WINE_ENV};wine)

function(quorlin_add_wine_prefix_fixture)
  add_test(NAME wine_prefix
    COMMAND /usr/bin/env ${QUORLIN_WINE_ENV} wine wineboot --init)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix)
endfunction()
