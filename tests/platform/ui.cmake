# The framework's UI stand-in: widgets, pages, lists, timing, drawing, the
# common dialogs, the rvt log, the render and the script interpreter.
qel_test(platform_ui_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ui_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widget_tree_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plugin_pages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui_timing_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui_injection_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/list_view_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/commongui_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rvt_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/graphics_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resource_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/image_load_test.cpp
  LIBS qelplatform_testing common_test_support qel_test_images
  LABELS platform)
target_compile_definitions(platform_ui_tests PRIVATE
  QEL_TEST_RESOURCES="${CMAKE_SOURCE_DIR}/resources/hx_message_dialog_impl_plugin.res")

# uidriver's answers to a session through every command, and to bad ones.
foreach(session session:0 errors:2)
  string(REPLACE ":" ";" parts ${session})
  list(GET parts 0 name)
  list(GET parts 1 code)
  add_test(NAME platform_uidriver_${name}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/uidriver_check.sh $<TARGET_FILE:uidriver>
            ${CMAKE_CURRENT_LIST_DIR}/data/uidriver_${name}.txt
            ${CMAKE_CURRENT_LIST_DIR}/data/uidriver_${name}.expected ${code})
  set_tests_properties(platform_uidriver_${name} PROPERTIES LABELS platform TIMEOUT 60)
endforeach()

# The host face stays out of the module's code.
add_test(NAME platform_host_face_not_in_module
  COMMAND sh -c "! grep -rln 'oru_host.h' core pages mailer mailapi 2>/dev/null | grep ."
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(platform_host_face_not_in_module PROPERTIES LABELS platform)

# The UI thread, live frames and host calls beside other threads.
qel_test(platform_ui_threads_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_threads_test.cpp
  LIBS qelplatform_testing
  LABELS platform threads)
target_compile_definitions(platform_ui_threads_tests PRIVATE
  QEL_TEST_RESOURCES="${CMAKE_SOURCE_DIR}/resources/hx_message_dialog_impl_plugin.res")
