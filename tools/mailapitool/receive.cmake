# The step support that the reading and sending steps share (text fields,
# hashes, the wait for a posted request's events), and the reading steps.
find_package(OpenSSL REQUIRED)
target_sources(mailapitool PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/step_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_steps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/receive_steps.cpp)
target_link_libraries(mailapitool PRIVATE OpenSSL::Crypto)
