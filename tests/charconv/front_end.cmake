# The mail charset front end and the 16-bit text filters.
qel_test(charconv_front_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/front_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mail_front_end_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_filters_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/mime/stream_fixture.cpp
  LIBS charconv
  LABELS charconv)
