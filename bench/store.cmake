find_package(SQLite3 REQUIRED)
qel_benchmark(store_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/store_bench.cpp
  LIBS store mailstore_fixture SQLite::SQLite3)
