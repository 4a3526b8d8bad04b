# The dialog's open (to the first page's Open) and shut down, with the fake
# mailer idle and busy and with the real proxy against mailresidentd.
qel_benchmark(dialog_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_benchmark.cpp
          ${CMAKE_SOURCE_DIR}/tests/core/fake_mailer_proxy.cpp
          ${CMAKE_SOURCE_DIR}/tools/host/host_memory.cpp
  LIBS plugin_globals script_pages mailer mailapi core resident_process)
if(TARGET dialog_benchmark)
  add_dependencies(dialog_benchmark mailresidentd mailstore)
endif()
