# Comparisons of the charset library with glibc iconv and Python's codecs.
add_executable(charconv_iconv_oracle ${CMAKE_CURRENT_LIST_DIR}/charconv_iconv_oracle.cpp)
target_link_libraries(charconv_iconv_oracle PRIVATE charconv)
qel_oracle_test(charconv_iconv_oracle
  COMMAND $<TARGET_FILE:charconv_iconv_oracle>
  LABELS charconv)

add_executable(charconv_single_byte_dump ${CMAKE_CURRENT_LIST_DIR}/charconv_single_byte_dump.cpp)
target_link_libraries(charconv_single_byte_dump PRIVATE charconv)
if(Python3_Interpreter_FOUND)
  qel_oracle_test(charconv_single_byte_python
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/charconv_single_byte.py
      $<TARGET_FILE:charconv_single_byte_dump> $<TARGET_FILE:csconv>
    LABELS charconv)
  qel_oracle_test(charconv_csconv_iconv
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/charconv_csconv_iconv.py
      $<TARGET_FILE:csconv>
    LABELS charconv)
endif()
