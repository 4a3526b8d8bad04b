# mailresidentd for tests: start, ctl, stop by pid.
add_library(resident_process STATIC ${CMAKE_CURRENT_LIST_DIR}/resident_process.cpp)
target_include_directories(resident_process PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(resident_process PRIVATE
  QEL_MAILRESIDENTD_PATH="$<TARGET_FILE:mailresidentd>"
  QEL_MAILSTORE_PATH="$<TARGET_FILE:mailstore>")
add_dependencies(resident_process mailresidentd mailstore)
