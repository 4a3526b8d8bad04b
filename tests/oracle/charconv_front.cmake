# The modified UTF-7 of mailbox names against glibc iconv (UTF-7-IMAP) and ICU's uconv
# (IMAP-mailbox-name), both ways, and the inputs on which the front end differs on purpose.
add_executable(charconv_front_probe ${CMAKE_CURRENT_LIST_DIR}/charconv_front_probe.cpp)
target_link_libraries(charconv_front_probe PRIVATE charconv)

if(Python3_Interpreter_FOUND)
  qel_oracle_test(charconv_front_mailbox_names
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/charconv_front_oracle.py
      $<TARGET_FILE:charconv_front_probe> $<TARGET_FILE:csconv>
    LABELS charconv)
endif()
