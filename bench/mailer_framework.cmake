# The mailer framework against its floors: a list page over the fake mail
# API, the lifecycle through mailresidentd, shut-down in each waiting state.
qel_benchmark(mailer_framework_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mailer_framework_bench.cpp
  LIBS mailer_test_support plugin_globals mailer resident_process qelplatform_testing)
