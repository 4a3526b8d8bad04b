# The request library's client against an in-process service.
qel_test(rolk_client_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rolk_client_test.cpp
  LIBS qelplatform_testing rolk_server
  LABELS platform threads)

# mailresidentd's methods, sends, faults and crash safety, each test on its
# own root with its own mailresidentd.
find_package(SQLite3 REQUIRED)
qel_test(resident_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/resident_methods_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resident_send_test.cpp
  LIBS qelplatform_testing resident_process SQLite::SQLite3
  LABELS platform)
target_compile_definitions(resident_tests PRIVATE ROLKCALL_PATH="$<TARGET_FILE:rolkcall>")
add_dependencies(resident_tests rolkcall mailresidentd mailstore)
