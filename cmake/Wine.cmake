# Cross-built Windows programs run under Wine, in a prefix of the build's own
# and with Wine's debug output off, so that ctest runs them as it runs native
# ones. The first test creates the prefix; every other test waits for it.
set(QUORLIN_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
# No Mono or Gecko: nothing here needs them, and a new prefix must not ask.
# Wine gives Windows names to Linux in the locale's encoding, so a machine
# without one (a CI runner's bare environment is the C locale) could hold no
# file whose name is not ASCII: the tests run in C.UTF-8, which Debian always has.
set(QUORLIN_WINE_ENV WINEPREFIX=${QUORLIN_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= LC_ALL=C.UTF-8)
# Wine runs with the addresses of new processes not randomised (setarch -R,
# which every process it starts inherits). Debian's Wine has no preloader to
# keep the addresses Windows needs free, and its loader is a program at a
# fixed address (0x7d000000), after which recent Linux kernels place a 64-bit
# program's heap anywhere in a gigabyte: about one start in ten thousand, the
# heap covers the page where Wine maps the shared user data (0x7ffe0000), and
# the new process dies before any of its code runs ("failed to map the shared
# user data"). A test program, or a command a test starts (std::system gives
# -1 when its cmd.exe dies so), then failed at random.
set(QUORLIN_WINE setarch -R wine)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env;${QUORLIN_WINE_ENV};${QUORLIN_WINE})

# Wine marks every file whose name starts with a dot hidden, as Unix hides
# it; the prefix is told not to, so that a file is hidden, as on Windows,
# when its attributes say so (the tool's temporary files are, by their own).
function(quorlin_add_wine_prefix_fixture)
  list(JOIN QUORLIN_WINE " " wine)
  add_test(NAME wine_prefix
    COMMAND /usr/bin/env ${QUORLIN_WINE_ENV} sh -c
      "${wine} wineboot --init && ${wine} reg add 'HKCU\\Software\\Wine' /v ShowDotFiles /t REG_SZ /d Y /f >/dev/null")
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix)
endfunction()
