# rescheck passes on the committed resources.
add_test(NAME rescheck_committed_resources COMMAND rescheck)
set_tests_properties(rescheck_committed_resources PROPERTIES
  LABELS platform PASS_REGULAR_EXPRESSION "^rescheck: ok [0-9]+ ids")

# rescheck on the committed resources and on copies with one fault each.
if(Python3_Interpreter_FOUND)
  add_test(NAME rescheck_faults
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/rescheck_test.py
            $<TARGET_FILE:rescheck> ${CMAKE_SOURCE_DIR}/resources/hx_message_dialog_impl_plugin.res)
  set_tests_properties(rescheck_faults PROPERTIES LABELS platform TIMEOUT 120)
endif()
