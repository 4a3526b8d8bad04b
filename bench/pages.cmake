# The pages: a get-data page change beside the same page through the
# framework alone, an effect's draw beside its graphics calls alone, and a
# destination check of 16.
qel_benchmark(pages_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pages_benchmark.cpp
  LIBS pagetool_support pages core qelplatform)
if(TARGET pages_benchmark)
  target_compile_definitions(pages_benchmark PRIVATE
    QEL_BENCH_RESOURCES="${CMAKE_SOURCE_DIR}/resources/hx_message_dialog_impl_plugin.res")
endif()
