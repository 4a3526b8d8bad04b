# The receiving side of the mail API against Python: messages written with
# email read back in three string modes, and lists, infos and counts against
# hand-written SQL through sqlite3.
if(Python3_Interpreter_FOUND)
  qel_oracle_test(oracle_mailapi_read
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/oracle/mailapi_read_oracle.py
            $<TARGET_FILE:mailresidentd> $<TARGET_FILE:mailstore> $<TARGET_FILE:mailapitool>
    LABELS mailapi)
  qel_oracle_test(oracle_mailapi_lists
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/oracle/mailapi_list_oracle.py
            $<TARGET_FILE:mailresidentd> $<TARGET_FILE:mailstore> $<TARGET_FILE:mailapitool>
    LABELS mailapi)
endif()
if(Python3_Interpreter_FOUND)
  qel_oracle_test(mailapi_receive_end_to_end
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/oracle/mailapi_receive_e2e.py
            $<TARGET_FILE:mailresidentd> $<TARGET_FILE:mailstore> $<TARGET_FILE:mailapitool>
            $<TARGET_FILE:rolkcall>
    LABELS mailapi)
endif()
