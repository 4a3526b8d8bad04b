find_package(SQLite3 REQUIRED)
qel_benchmark(resident_benchmark
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/resident_benchmark.cpp
  LIBS qelplatform_testing resident_process SQLite::SQLite3)
