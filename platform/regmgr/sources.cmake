target_sources(qelplatform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/regmgr.cpp)
target_sources(qelplatform_testing PRIVATE ${CMAKE_SOURCE_DIR}/platform/testing/regmgr_seam.cpp)
