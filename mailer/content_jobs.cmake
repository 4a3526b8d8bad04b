# The content jobs of the mailer: SyncMessage, GetMessagesInfo, GetMessage,
# GetMessageDetail, SendMessage and GetNewInvite, their machines and what
# they share.
target_sources(mailer PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/content_job.cpp
  ${CMAKE_CURRENT_LIST_DIR}/get_message_detail_job_machine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/get_message_job_machine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/get_messages_info_job_machine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/get_new_invite_job_machine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_get_message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_get_message_detail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_get_messages_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_get_new_invite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_send_message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_sync_message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listable_query.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mail_api_content_operations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/send_message_job_machine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sync_message_job_machine.cpp
)
target_link_libraries(mailer PUBLIC charconv)
