# The cache store's answers against the same questions in hand-written SQL
# (Python's sqlite3) on a mailstore store.
if(Python3_Interpreter_FOUND)
  qel_oracle_test(oracle_store_answers
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/oracle/store_oracle.py
            $<TARGET_FILE:mailstore> $<TARGET_FILE:store_oracle_driver>
    LABELS store)
endif()
