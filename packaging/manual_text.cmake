# A manual page as plain text with CR LF line ends, for the Windows zip:
#   cmake -DMANDOC=mandoc -DPAGE=orvella-decode.1 -DOUTPUT=orvella-decode.txt -P manual_text.cmake
execute_process(COMMAND ${MANDOC} -T ascii ${PAGE} OUTPUT_VARIABLE text RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mandoc could not format ${PAGE}")
endif()
# Bold and underlined letters are overstruck (a letter, a backspace, the letter or _): plain.
string(ASCII 8 backspace)
string(REGEX REPLACE "[^\n]${backspace}" "" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
