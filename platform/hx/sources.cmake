find_package(EXPAT REQUIRED)
target_sources(qelplatform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/hx_directory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hx_http_xml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hx_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hx_utility.cpp)
target_link_libraries(qelplatform PRIVATE EXPAT::EXPAT)
target_sources(qelplatform_testing PRIVATE ${CMAKE_SOURCE_DIR}/platform/testing/hx_seam.cpp)
