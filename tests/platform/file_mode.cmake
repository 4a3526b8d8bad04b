qel_test(file_mode_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_mode_test.cpp
  LIBS qelplatform_testing
  LABELS platform)
