qel_fuzzer(mailapi_derived_paths_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mailapi_derived_paths_fuzzer.cpp
  LIBS mailapi
  LABELS mailapi)
qel_fuzzer(mailapi_builder_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mailapi_builder_fuzzer.cpp
  LIBS mailapi
  LABELS mailapi)
