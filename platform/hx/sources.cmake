target_sources(qelplatform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/hx.cpp)
target_sources(qelplatform_testing PRIVATE ${CMAKE_SOURCE_DIR}/platform/testing/hx_seam.cpp)
