# The receiving side of the mail API: sessions, folders, new messages and
# flags, received messages and their accessors, the cache queries.
target_sources(mailapi PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cache_lookups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cache_queries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cache_query_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/library_access.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_conditions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_accessors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_answers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_loading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_parts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/part_operations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/query_cancel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_handlers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/time_base.cpp
)
