# Tests of the dialog's own core (work area, state machine, owner,
# controller, registry, exports).
qel_test(core_dialog_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/game_launch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gui_state_machine_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/notification_dispatch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/work_area_test.cpp
  LIBS core qelplatform_testing
  LABELS core)

qel_test(core_gui_owner_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gui_owner_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fake_mailer_proxy.cpp
    ${CMAKE_SOURCE_DIR}/tools/host/host_memory.cpp
  LIBS mailer core qelplatform_testing
  LABELS core threads)

qel_test(core_page_registry_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/page_registry_test.cpp
  LIBS core qelplatform_testing
  LABELS core threads)
target_compile_definitions(core_page_registry_test PRIVATE
  QEL_RESOURCE_FILE="${CMAKE_SOURCE_DIR}/resources/hx_message_dialog_impl_plugin.res")

qel_test(core_dialog_flow_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/dialog_exports_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialog_flow_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialog_flow_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fake_mailer_proxy.cpp
    ${CMAKE_SOURCE_DIR}/tools/host/host_memory.cpp
  LIBS script_pages core qelplatform_testing
  LABELS core threads)

# Driven by the comparison with Python's urllib (tests/oracle/dialog.cmake).
add_executable(launch_text_driver ${CMAKE_CURRENT_LIST_DIR}/launch_text_driver.cpp)
target_link_libraries(launch_text_driver PRIVATE core)

# The dialog with the real proxy against mailresidentd, in two programs: the
# service killed mid-dialog runs under ASan only, since the mail API's Stop
# races its own Initialise in that case (noted for the mail API).
foreach(kind flow killed)
  set(labels core)
  if(kind STREQUAL flow)
    set(labels core threads)
  endif()
  qel_test(core_dialog_service_${kind}_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/dialog_service_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/dialog_flow_fixture.cpp
      ${CMAKE_CURRENT_LIST_DIR}/fake_mailer_proxy.cpp
      ${CMAKE_SOURCE_DIR}/tools/host/host_memory.cpp
    LIBS plugin_globals script_pages mailer mailapi core resident_process qelplatform_testing
    LABELS ${labels})
endforeach()
target_compile_definitions(core_dialog_service_flow_test PRIVATE QEL_SERVICE_FLOW=1)

# The script module loaded as the host loads it. ASan only: with no service
# the shut down stops the mail API while its Initialise is still connecting,
# which races inside the mail API (noted for it).
qel_test(core_module_restart_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/module_restart_test.cpp
    ${CMAKE_SOURCE_DIR}/tools/host/host_memory.cpp
  LIBS qelplatform_testing ${CMAKE_DL_LIBS}
  LABELS core)
target_compile_definitions(core_module_restart_test PRIVATE
  QEL_SCRIPT_MODULE="$<TARGET_FILE:hxmsgdialog_script>")
add_dependencies(core_module_restart_test hxmsgdialog_script)
