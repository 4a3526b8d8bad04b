# The framework's UTF conversion against Python's codecs, and the clock's
# calendar and date texts against Python's datetime and email.utils.
if(Python3_Interpreter_FOUND)
  qel_oracle_test(platform_utf_vs_python
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/oracle/platform_utf.py
            $<TARGET_FILE:utf_convert_driver>
    LABELS platform)
  qel_oracle_test(platform_clock_vs_python
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/oracle/platform_clock.py
            $<TARGET_FILE:clock_driver>
    LABELS platform)
endif()

# Each comparison above must fail when its driver's output has the wrong
# number of lines.
if(Python3_Interpreter_FOUND)
  qel_oracle_test(platform_oracles_check_line_count
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/oracle/platform_oracle_counts.py
            ${CMAKE_CURRENT_SOURCE_DIR}/oracle/platform_utf.py $<TARGET_FILE:utf_convert_driver>
            ${CMAKE_CURRENT_SOURCE_DIR}/oracle/platform_clock.py $<TARGET_FILE:clock_driver>
    LABELS platform)
endif()
