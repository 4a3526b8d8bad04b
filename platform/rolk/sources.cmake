target_sources(qelplatform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rolk_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rolk_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rolk_state.cpp)
target_sources(qelplatform_testing PRIVATE ${CMAKE_SOURCE_DIR}/platform/testing/rolk_seam.cpp)

# The service side of the request library, for mailresidentd and the tests;
# never linked into the module.
add_library(rolk_server STATIC ${CMAKE_CURRENT_LIST_DIR}/rolk_server.cpp)
target_link_libraries(rolk_server PUBLIC qelplatform Threads::Threads)
