# The registry, process query and work-directory stand-ins.
qel_test(mail_client_standin_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mail_client_standins_test.cpp
  LIBS qelplatform_testing
  LABELS platform mailapi)
