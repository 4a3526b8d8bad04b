# The framework UI's frame budget: page change, list layout and scroll,
# FindChild beside std::unordered_map.
qel_benchmark(oru_ui_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/oru_ui_benchmark.cpp
  LIBS qelplatform)
if(TARGET oru_ui_benchmark)
  target_compile_definitions(oru_ui_benchmark PRIVATE
    QEL_BENCH_RESOURCES="${CMAKE_SOURCE_DIR}/resources/hx_message_dialog_impl_plugin.res")
endif()
