# Transfer codecs: base64 through the dispatchers against OpenSSL's block
# functions, quoted-printable against GMime 3, and a 50 MB file-to-file run
# whose resident memory is measured in a child process.
find_package(OpenSSL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(GMIME3 REQUIRED IMPORTED_TARGET gmime-3.0)
qel_benchmark(mime_stream_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mime_stream_benchmark.cpp
  LIBS mime_stream OpenSSL::Crypto PkgConfig::GMIME3)
