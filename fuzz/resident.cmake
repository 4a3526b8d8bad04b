# The request library's frames (both sides) and mailresidentd's request,
# envelope and ctl parsers.
qel_fuzzer(rolk_frame_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/rolk_frame_fuzzer.cpp
  LIBS qelplatform
  LABELS platform)
qel_fuzzer(resident_request_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/resident_request_fuzzer.cpp
  LIBS resident_service
  LABELS platform)
qel_fuzzer(resident_envelope_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/resident_envelope_fuzzer.cpp
  LIBS resident_service
  LABELS platform)
qel_fuzzer(resident_ctl_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/resident_ctl_fuzzer.cpp
  LIBS resident_service
  LABELS platform)
