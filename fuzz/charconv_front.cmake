# The mail charset front end with random id pairs, and its 16-bit filters.
qel_fuzzer(charconv_front_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/charconv_front_fuzzer.cpp
  LIBS charconv
  LABELS charconv)
