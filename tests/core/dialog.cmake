# Tests of the dialog's own core (work area, state machine, owner,
# controller, registry, exports).
qel_test(core_dialog_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gui_state_machine_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/notification_dispatch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/work_area_test.cpp
  LIBS core qelplatform_testing
  LABELS core)
