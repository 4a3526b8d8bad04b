# The title document through the platform's XML parser and the look-up's
# call-back, in fuzzer-chosen chunks; PNG and JPEG decoding from memory.
qel_fuzzer(title_info_xml_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/title_info_xml_fuzzer.cpp
  LIBS core qelplatform_testing
  LABELS core)
foreach(name image_png image_jpeg)
  qel_fuzzer(${name}_fuzzer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_decode_fuzzer.cpp
    LIBS qelplatform
    LABELS platform)
endforeach()
if(TARGET image_png_fuzzer)
  target_compile_definitions(image_png_fuzzer PRIVATE QEL_FUZZ_SIGNATURE=1)
  target_compile_definitions(image_jpeg_fuzzer PRIVATE QEL_FUZZ_SIGNATURE=2)
endif()
