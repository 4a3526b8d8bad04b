# Parsers of the platform stand-ins that see outside input: date texts and UTF.
qel_fuzzer(platform_date_text_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform_date_text_fuzzer.cpp
  LIBS qelplatform
  LABELS platform)
qel_fuzzer(platform_utf_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform_utf_fuzzer.cpp
  LIBS qelplatform
  LABELS platform)
