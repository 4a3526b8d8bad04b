# A whole dialog, open to shut down, over fuzzed work-area and request bytes:
# the exports with the script pages and an instant fake mailer.
qel_fuzzer(dialog_open_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_open_fuzzer.cpp
          ${CMAKE_SOURCE_DIR}/tests/core/fake_mailer_proxy.cpp
          ${CMAKE_SOURCE_DIR}/tools/host/host_memory.cpp
  LIBS script_pages mailer core qelplatform
  LABELS core)
