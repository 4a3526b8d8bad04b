target_sources(qelplatform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/commondialog.cpp)
target_sources(qelplatform_testing PRIVATE ${CMAKE_SOURCE_DIR}/platform/testing/commondialog_seam.cpp)
