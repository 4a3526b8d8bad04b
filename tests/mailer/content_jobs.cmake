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
