# The receiving side on a 100,000-message store: the mailer's list and count
# against their statements stepped directly, and a message with a 1 MB
# attachment read through every accessor against GMime 3.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GMIME3 REQUIRED IMPORTED_TARGET gmime-3.0)
find_package(SQLite3 REQUIRED)
qel_benchmark(mailapi_receive_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mailapi_receive_benchmark.cpp
  LIBS mailapi resident_process PkgConfig::GMIME3 SQLite::SQLite3)
if(TARGET mailapi_receive_benchmark)
  add_dependencies(mailapi_receive_benchmark mailresidentd mailstore)
endif()
