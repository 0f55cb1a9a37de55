# One source for a text that Linux and Windows users each get in their own form: a manual
# page, the sample limits file. A part for one platform alone lies between two comment lines
# of the file's own kind,
#   PREFIX linux {        or   PREFIX windows {
#   ...                        ...
#   PREFIX }                   PREFIX }
# (PREFIX is .\" in a manual page, # in TOML); the other platform's parts and the marker lines
# are left out, and @ORVELLA_VERSION@ becomes the release's version.
#   orvella_platform_text(INPUT OUTPUT linux|windows PREFIX)
# Made when CMake configures; a change of INPUT configures again.
function(orvella_platform_text input output platform prefix)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
  file(READ ${input} rest)
  # Walked line by line with string(FIND), not as a CMake list, which would split a line at
  # a semicolon and join lines at an unbalanced bracket.
  set(kept "")
  set(inside "")
  set(number 0)
  while(NOT rest STREQUAL "")
    string(FIND "${rest}" "\n" end)
    if(end EQUAL -1)
      set(line "${rest}")
      set(rest "")
    else()
      string(SUBSTRING "${rest}" 0 ${end} line)
      math(EXPR end "${end} + 1")
      string(SUBSTRING "${rest}" ${end} -1 rest)
    endif()
    math(EXPR number "${number} + 1")
    if(line STREQUAL "${prefix} linux {" OR line STREQUAL "${prefix} windows {")
      if(inside)
        message(FATAL_ERROR "${input}:${number}: a platform's part inside another's")
      endif()
      string(REGEX MATCH "(linux|windows) {$" inside "${line}")
      string(REPLACE " {" "" inside "${inside}")
    elseif(line STREQUAL "${prefix} }")
      if(NOT inside)
        message(FATAL_ERROR "${input}:${number}: the end of a platform's part that was not begun")
      endif()
      set(inside "")
    elseif(NOT inside OR inside STREQUAL platform)
      string(APPEND kept "${line}\n")
    endif()
  endwhile()
  if(inside)
    message(FATAL_ERROR "${input}: the ${inside} part does not end")
  endif()
  file(CONFIGURE OUTPUT ${output} CONTENT "${kept}" @ONLY)
endfunction()
