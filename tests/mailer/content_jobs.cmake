# The content jobs' tests: one table per job over the fake mail API, and the
# end-to-end tests against mailresidentd.
target_sources(mailer_test_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fake_content_api.cpp)
target_sources(mailer_test_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/content_job_fixture.cpp)

qel_test(mailer_content_jobs_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/job_sync_message_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/job_get_messages_info_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/job_get_message_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/job_get_message_detail_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/job_send_message_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/job_get_new_invite_test.cpp
  LIBS mailer_test_support mailer common_test_support qelplatform_testing
  LABELS mailer threads)

# End to end: B's proxy in the test's process, A a mailerdrive child, both on
# mailresidentd; Python's email and sqlite3 read what was stored.
if(Python3_Interpreter_FOUND)
  set(content_python ${Python3_EXECUTABLE})
else()
  set(content_python /usr/bin/python3)
endif()
qel_test(mailer_content_resident_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/child_process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resident_content_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/content_resident_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/content_faults_test.cpp
  LIBS mailer_test_support plugin_globals mailer resident_process qelplatform_testing
  LABELS mailer threads)
target_compile_definitions(mailer_content_resident_test PRIVATE
  QEL_MAILERDRIVE_PATH="$<TARGET_FILE:mailerdrive>"
  QEL_PYTHON3="${content_python}")
add_dependencies(mailer_content_resident_test mailerdrive)
