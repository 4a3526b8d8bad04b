# The request library's client against an in-process service.
qel_test(rolk_client_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rolk_client_test.cpp
  LIBS qelplatform_testing rolk_server
  LABELS platform threads)
