# The sending side of the mail API: the builder, the composer and the
# envelope files on their own; the send, its faults and the settings against
# mailresidentd.
qel_test(mailapi_send_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_builder_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/message_composer_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/envelope_files_test.cpp
  LIBS mailapi qelplatform_testing
  LABELS mailapi)

find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
add_library(mailapi_send_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/send_fixture.cpp)
target_link_libraries(mailapi_send_fixture PUBLIC mailapi_test_fixture SQLite::SQLite3)

qel_test(mailapi_send_service_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/send_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/send_fault_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/service_settings_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/send_e2e_test.cpp
  LIBS mailapi_send_fixture OpenSSL::Crypto
  LABELS mailapi)
target_compile_definitions(mailapi_send_service_tests PRIVATE
  MAILAPITOOL_PATH="$<TARGET_FILE:mailapitool>")
add_dependencies(mailapi_send_service_tests mailapitool)

qel_test(mailapi_send_threads_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/send_threads_test.cpp
  LIBS mailapi_send_fixture
  LABELS mailapi threads)
