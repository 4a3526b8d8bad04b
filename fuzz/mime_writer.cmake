# The header encoder and the address-list writer over arbitrary 16-bit text.
qel_fuzzer(encode_header_value_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/encode_header_value_fuzzer.cpp
  LIBS mime
  LABELS mime)
