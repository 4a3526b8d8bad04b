# The GetMessageDetail job's preview cut against Python's UTF-8 decoder.
if(Python3_Interpreter_FOUND)
  set(mailer_python ${Python3_EXECUTABLE})
else()
  set(mailer_python python3)
endif()
add_executable(mailer_preview_driver ${CMAKE_CURRENT_SOURCE_DIR}/mailer/preview_cut_driver.cpp)
target_link_libraries(mailer_preview_driver PRIVATE mailer)
qel_oracle_test(mailer_preview_cut_vs_python
  COMMAND ${mailer_python} ${CMAKE_CURRENT_SOURCE_DIR}/oracle/mailer_preview_oracle.py
          $<TARGET_FILE:mailer_preview_driver>
  LABELS mailer)
