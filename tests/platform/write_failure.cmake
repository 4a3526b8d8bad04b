qel_test(write_failure_seam_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/write_failure_seam_test.cpp
  LIBS qelplatform_testing
  LABELS platform)
