# The mail service client against its own mailresidentd: round trips against
# the bare socket, concurrent calls, and Stop with a call in flight.
qel_benchmark(mailapi_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mailapi_benchmark.cpp
  LIBS mailapi resident_process)
if(TARGET mailapi_benchmark)
  add_dependencies(mailapi_benchmark mailresidentd mailstore)
endif()
