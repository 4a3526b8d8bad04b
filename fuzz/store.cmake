find_package(SQLite3 REQUIRED)
qel_fuzzer(store_query_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/store_query_fuzzer.cpp
  LIBS store qelplatform_testing
  LABELS store)
