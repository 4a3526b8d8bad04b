# The content jobs' steps through mailresidentd against the same mail API
# calls made directly, and the shut-down with a job in each waiting state.
qel_benchmark(mailer_steps_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mailer_steps_bench.cpp
  LIBS plugin_globals mailer resident_process qelplatform_testing)
