# The content jobs' tests: one table per job over the fake mail API, and the
# end-to-end tests against mailresidentd.
target_sources(mailer_test_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fake_content_api.cpp)
