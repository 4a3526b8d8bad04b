# The dialog's own core: work area and records, the GUI state machine and its
# owner, the controller and its dispatch, the page registry and the image
# broker, and the exports.
target_sources(core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/destination_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_factories.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_globals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elapsed_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_launch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui_owner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui_page_actions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui_state_machine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_queue_gate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_requests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notification_dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugin_exports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/work_area.cpp
)
# The message record's body is cut at a character boundary with the
# converter's UTF-8 measure.
target_link_libraries(core PUBLIC charconv)
