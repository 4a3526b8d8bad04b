# The sending side of the mail API: the builder, the composer and the
# envelope files on their own; the send, its faults and the settings against
# mailresidentd.
qel_test(mailapi_send_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_builder_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/message_composer_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/envelope_files_test.cpp
  LIBS mailapi qelplatform_testing
  LABELS mailapi)
