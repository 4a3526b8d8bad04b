# One libFuzzer target per transfer decoder.
foreach(name decode_base64 decode_base64_bounded decode_quoted_printable decode_percent decode_uuencode)
  qel_fuzzer(${name}_fuzzer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}_fuzzer.cpp
    LIBS mime_stream
    LABELS mime)
endforeach()
