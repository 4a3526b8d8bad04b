# One libFuzzer target per decoder family of the charset library.
foreach(target charconv_utf8_fuzzer charconv_utf16_fuzzer charconv_single_byte_fuzzer)
  qel_fuzzer(${target}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp
    LIBS charconv
    LABELS charconv)
endforeach()
