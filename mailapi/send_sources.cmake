# The outgoing side of the mail API: the message builder, its composition and
# envelope files, the send handler, the derived paths, service settings and
# the invitation requests.
target_sources(mailapi PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/attachment_devices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/caller_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/derived_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/envelope_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/group_headers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/invitations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_composer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/send_handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/send_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service_settings.cpp)
