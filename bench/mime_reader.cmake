# The MIME reader on a 20 MB message file with 200 attachments against GMime 3,
# and the reader's peak resident memory measured in a child process.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GMIME3 REQUIRED IMPORTED_TARGET gmime-3.0)
qel_benchmark(mime_reader_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mime_reader_benchmark.cpp
  LIBS mime PkgConfig::GMIME3)
