# The receiving side of the mail API: sessions, folders, new messages and
# flags, received messages and their accessors, the cache queries.
target_sources(mailapi PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/time_base.cpp
)
