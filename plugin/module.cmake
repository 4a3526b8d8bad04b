# The plug-in module in its two builds: libhxmsgdialog.so (the real pages
# once they are built; the recording pages until then) and
# libhxmsgdialog_script.so (the recording pages and the two entries that
# drive them). Each exports module_start, module_stop and qel_plugin_library
# only (and, in the script build, qel_script_dump_pages and
# qel_script_raise).
set(QEL_MODULE_LIBS plugin_globals script_pages core mailer mailapi store mime charconv common qelplatform)

add_library(hxmsgdialog MODULE ${CMAKE_CURRENT_LIST_DIR}/module_entry.cpp)
target_link_libraries(hxmsgdialog PRIVATE pages ${QEL_MODULE_LIBS})
target_link_options(hxmsgdialog PRIVATE
  -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/module.map -Wl,--no-undefined)
set_target_properties(hxmsgdialog PROPERTIES LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/module.map)

add_library(hxmsgdialog_script MODULE ${CMAKE_CURRENT_LIST_DIR}/module_entry.cpp)
target_compile_definitions(hxmsgdialog_script PRIVATE QEL_SCRIPT_PAGES=1)
target_link_libraries(hxmsgdialog_script PRIVATE ${QEL_MODULE_LIBS})
target_link_options(hxmsgdialog_script PRIVATE
  -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/module_script.map -Wl,--no-undefined)
set_target_properties(hxmsgdialog_script PROPERTIES LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/module_script.map)
