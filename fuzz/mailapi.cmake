qel_fuzzer(mailapi_answer_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mailapi_answer_fuzzer.cpp
  LIBS mailapi
  LABELS mailapi)
qel_fuzzer(mailapi_csv_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mailapi_csv_fuzzer.cpp
  LIBS mailapi
  LABELS mailapi)
