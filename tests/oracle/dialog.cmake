# The dialog's launch text against Python's urllib.
if(Python3_Interpreter_FOUND)
  set(dialog_python ${Python3_EXECUTABLE})
else()
  set(dialog_python python3)
endif()
qel_oracle_test(core_launch_text_vs_urllib
  COMMAND ${dialog_python} ${CMAKE_CURRENT_SOURCE_DIR}/oracle/dialog_launch_text.py
          $<TARGET_FILE:launch_text_driver>
  LABELS core)
