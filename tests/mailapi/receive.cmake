# The receiving side against mailresidentd: sessions, messages and their
# accessors, the cache queries.
add_library(mailapi_receive_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/receive_fixture.cpp)
target_link_libraries(mailapi_receive_fixture PUBLIC mailapi_test_fixture mailstore_fixture
                                                     resident_service)
target_compile_definitions(mailapi_receive_fixture PUBLIC
  QEL_MAILAPI_DATA="${CMAKE_CURRENT_LIST_DIR}/data")

qel_test(mailapi_receive_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_accessors_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/session_handlers_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/cache_queries_test.cpp
  LIBS mailapi_receive_fixture
  LABELS mailapi)

qel_test(mailapi_receive_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_info_test.cpp
  LIBS mailapi qelplatform_testing
  LABELS mailapi)

qel_test(mailapi_receive_threads_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/receive_threads_test.cpp
  LIBS mailapi_receive_fixture
  LABELS mailapi threads)

qel_test(mailapi_receive_tool_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/receive_tool_test.cpp
  LIBS mailapi_receive_fixture
  LABELS mailapi)
target_compile_definitions(mailapi_receive_tool_tests PRIVATE
  MAILAPITOOL_PATH="$<TARGET_FILE:mailapitool>")
add_dependencies(mailapi_receive_tool_tests mailapitool mailstore)
