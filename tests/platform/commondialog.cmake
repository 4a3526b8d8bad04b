qel_test(platform_commondialog_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/commondialog_test.cpp
  LIBS qelplatform_testing
  LABELS platform threads)
