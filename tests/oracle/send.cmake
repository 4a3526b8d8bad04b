# Messages sent with mailapitool through mailresidentd, their sendMsg.eml
# parsed by Python's email and their envelope files and send request read
# with struct.
if(Python3_Interpreter_FOUND)
  qel_oracle_test(oracle_send_python_email
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/send_oracle.py
            $<TARGET_FILE:mailapitool> $<TARGET_FILE:mailresidentd> $<TARGET_FILE:mailstore>
    LABELS mailapi)
else()
  qel_oracle_test(oracle_send_python_email COMMAND sh -c "echo python3 missing; exit 77"
    LABELS mailapi)
endif()
