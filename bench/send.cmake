# The send side of the mail API: composing through the four files against
# GMime 3 and Python's email, and the whole send through mailresidentd.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GMIME3 REQUIRED IMPORTED_TARGET gmime-3.0)
find_package(SQLite3 REQUIRED)
qel_benchmark(send_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/send_benchmark.cpp
  LIBS mailapi resident_process PkgConfig::GMIME3 SQLite::SQLite3)
if(TARGET send_benchmark)
  target_compile_definitions(send_benchmark PRIVATE
    QEL_SEND_PYTHON_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/send_email_compose.py")
  add_dependencies(send_benchmark mailresidentd mailstore)
endif()
