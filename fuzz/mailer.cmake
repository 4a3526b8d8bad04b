# The mailer's row conversion (a mail API list row into a MessageRecord).
qel_fuzzer(convert_message_info_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/convert_message_info_fuzzer.cpp
  LIBS mailer qelplatform_testing
  LABELS mailer)
