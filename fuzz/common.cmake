qel_fuzzer(common_text_fuzzer
  SOURCES common_text_fuzzer.cpp
  LIBS common
  LABELS common)
