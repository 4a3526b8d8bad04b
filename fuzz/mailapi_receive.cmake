qel_fuzzer(mailapi_accessors_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mailapi_accessors_fuzzer.cpp
  LIBS mailapi qelplatform_testing
  LABELS mailapi)
qel_fuzzer(mailapi_message_info_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mailapi_message_info_fuzzer.cpp
  LIBS mailapi
  LABELS mailapi)
qel_fuzzer(mailapi_new_list_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mailapi_new_list_fuzzer.cpp
  LIBS mailapi
  LABELS mailapi)
