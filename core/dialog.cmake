# The dialog's own core: work area and records, the GUI state machine and its
# owner, the controller and its dispatch, the page registry and the exports.
target_sources(core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gui_state_machine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/work_area.cpp
)
