# The framework's UI: widgets, plug-ins, lists, drawing, the host face.
target_sources(qelplatform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_load.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_binary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resource_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surface_bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widget_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widget_kinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widget_timing.cpp)
