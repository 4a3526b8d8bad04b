# mailresidentd against messages built with Python's email and struct, and
# its rows, files and database checked with email and sqlite3.
if(Python3_Interpreter_FOUND)
  qel_oracle_test(oracle_resident_delivery
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/oracle/resident_oracle.py
            $<TARGET_FILE:mailresidentd> $<TARGET_FILE:rolkcall> $<TARGET_FILE:mailstore>
    LABELS platform)
endif()
