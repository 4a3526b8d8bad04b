# Whole-code-space comparisons of the Japanese, Chinese and Korean charsets with Python's
# codecs, glibc iconv and ICU's uconv.
add_executable(charconv_cjk_probe ${CMAKE_CURRENT_LIST_DIR}/charconv_cjk_probe.cpp)
target_link_libraries(charconv_cjk_probe PRIVATE charconv)

if(Python3_Interpreter_FOUND)
  foreach(check shift_jis_decode shift_jis_encode big5 gb18030 gb2312 euc_kr iso2022jp_cells)
    qel_oracle_test(charconv_cjk_${check}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/charconv_cjk_oracle.py ${check}
        $<TARGET_FILE:charconv_cjk_probe>
      LABELS charconv)
  endforeach()
  qel_oracle_test(charconv_cjk_iso2022jp_glibc
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/charconv_cjk_oracle.py
      iso2022jp_glibc $<TARGET_FILE:csconv>
    LABELS charconv)
endif()
