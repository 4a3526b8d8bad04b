# The framework's UI stand-in: widgets, pages, lists, timing, drawing, the
# common dialogs, the rvt log, the render and the script interpreter.
qel_test(platform_ui_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ui_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widget_tree_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plugin_pages_test.cpp
  LIBS qelplatform_testing common_test_support
  LABELS platform)
target_compile_definitions(platform_ui_tests PRIVATE
  QEL_TEST_RESOURCES="${CMAKE_SOURCE_DIR}/resources/hx_message_dialog_impl_plugin.res")
