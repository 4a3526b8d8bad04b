# ConvertText from UTF-8 and Shift_JIS into the program's text against glibc iconv.
qel_benchmark(charconv_front_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/charconv_front_benchmark.cpp
  LIBS charconv)
