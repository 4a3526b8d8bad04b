# The framework UI's parsers of outside input: the resource file, program
# binaries and the script interpreter.
qel_fuzzer(ui_resource_parser_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_resource_parser_fuzzer.cpp
  LIBS qelplatform
  LABELS platform)
qel_fuzzer(ui_program_binary_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_program_binary_fuzzer.cpp
  LIBS qelplatform
  LABELS platform)
qel_fuzzer(ui_script_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_script_fuzzer.cpp
  LIBS qelplatform
  LABELS platform)
if(TARGET ui_script_fuzzer)
  target_compile_definitions(ui_script_fuzzer PRIVATE
    QEL_FUZZ_RESOURCES="${CMAKE_SOURCE_DIR}/resources/hx_message_dialog_impl_plugin.res")
endif()
