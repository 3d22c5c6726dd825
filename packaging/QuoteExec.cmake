# SPDX-License-Identifier: MIT
# zembrolt_quote_exec(VAR PATH): PATH as the program of a desktop entry's
# Exec key. A path with a reserved character (a space, a quote, $, ...) is
# put in double quotes, with ", `, $ and \ escaped by a backslash inside
# them; % is doubled, as it starts a field code. The value is then escaped
# for the entry's string syntax, where a backslash is written twice.
function(zembrolt_quote_exec var path)
  set(value "${path}")
  string(REPLACE "%" "%%" value "${value}")
  if(value MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" value "${value}")
    set(value "\"${value}\"")
  endif()
  string(REPLACE "\\" "\\\\" value "${value}")
  set(${var} "${value}" PARENT_SCOPE)
endfunction()
