# One libFuzzer target per Japanese, Chinese and Korean decoder, all from one source.
foreach(entry shift_jis:1 big5:2 gb18030:3 euc_kr:4 iso2022jp:5)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 charset)
  list(GET parts 1 number)
  qel_fuzzer(charconv_decode_${charset}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/charconv_cjk_fuzzer.cpp
    LIBS charconv
    LABELS charconv)
  if(TARGET charconv_decode_${charset})
    target_compile_definitions(charconv_decode_${charset} PRIVATE CHARCONV_FUZZ_CHARSET=${number})
  endif()
endforeach()
