# The framework's name hash (FNV-1a 32 over UTF-8) against Python.
if(Python3_Interpreter_FOUND)
  qel_oracle_test(platform_hash_vs_python
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/oracle/ui_hash_oracle.py
            $<TARGET_FILE:rescheck>
    LABELS platform)
endif()
