# SPDX-License-Identifier: MIT
# The menu entry's Exec for install prefixes with each kind of character
# that the desktop entry format reserves: cmake -DSOURCE_DIR=... -P this.
include(${SOURCE_DIR}/packaging/QuoteExec.cmake)
set(failures 0)
# zembrolt_expect(PATH EXPECTED): EXPECTED as it stands in the entry.
function(zembrolt_expect path expected)
  zembrolt_quote_exec(got "${path}")
  if(NOT got STREQUAL expected)
    message(SEND_ERROR "Exec for '${path}': '${got}', where '${expected}' was expected")
  endif()
endfunction()
zembrolt_expect("/usr/games/zembrolt" "/usr/games/zembrolt")
zembrolt_expect("/opt/a b/games/zembrolt" "\"/opt/a b/games/zembrolt\"")
# A field code starts with %: doubled, quoted or not.
zembrolt_expect("/opt/100%/games/zembrolt" "/opt/100%%/games/zembrolt")
zembrolt_expect("/opt/a %f/games/zembrolt" "\"/opt/a %%f/games/zembrolt\"")
# $, ` and " are escaped with a backslash inside the quotes, and that
# backslash is written twice in the entry's string syntax.
zembrolt_expect("/opt/$HOME/games/zembrolt" "\"/opt/\\\\$HOME/games/zembrolt\"")
zembrolt_expect("/opt/a`b/games/zembrolt" "\"/opt/a\\\\`b/games/zembrolt\"")
zembrolt_expect("/opt/a\"b/games/zembrolt" "\"/opt/a\\\\\"b/games/zembrolt\"")
zembrolt_expect("/opt/a\\b/games/zembrolt" "\"/opt/a\\\\\\\\b/games/zembrolt\"")
