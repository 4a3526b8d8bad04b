# What csconv, mimetool and mailstore say and exit with: help, usage errors,
# failures that name themselves, and the checks of their arguments.
find_package(SQLite3 REQUIRED)
qel_test(driver_messages_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/driver_messages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tool_run.cpp
  LIBS SQLite::SQLite3
  LABELS tools)
target_compile_definitions(driver_messages_test PRIVATE
  QEL_CSCONV="$<TARGET_FILE:csconv>"
  QEL_MIMETOOL="$<TARGET_FILE:mimetool>"
  QEL_MAILSTORE="$<TARGET_FILE:mailstore>")
target_include_directories(driver_messages_test PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(driver_messages_test csconv mimetool mailstore)
