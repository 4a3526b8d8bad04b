target_sources(qelplatform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/appmgr.cpp)
target_sources(qelplatform_testing PRIVATE ${CMAKE_SOURCE_DIR}/platform/testing/appmgr_seam.cpp)
target_sources(qelplatform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/work_directory.cpp)
target_sources(qelplatform_testing PRIVATE ${CMAKE_SOURCE_DIR}/platform/testing/work_directory_seam.cpp)
