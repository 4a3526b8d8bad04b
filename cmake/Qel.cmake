# Shared build rules: warnings, sanitizers and the helpers that register tests,
# oracle comparisons, fuzz targets and benchmarks with one label per component.

add_compile_options(-Wall -Wextra -fno-strict-aliasing)
if(QEL_WERROR)
  add_compile_options(-Werror)
endif()
if(QEL_SANITIZE)
  add_compile_options(-fsanitize=${QEL_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${QEL_SANITIZE})
  if(QEL_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
if(QEL_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

find_package(Threads REQUIRED)

if(QEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  find_package(Python3 COMPONENTS Interpreter)
endif()

add_custom_target(qel_threads_tests)
add_custom_target(qel_fuzzers)

# qel_test(NAME SOURCES a.cpp ... LIBS lib ... LABELS component [threads])
# One GoogleTest program; each test case becomes one ctest test, run in its own
# process with a fresh $QEL_ROOT (see tests/support/test_main.cpp).
function(qel_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qel_test_main GTest::gtest GTest::gmock Threads::Threads)
  # The labels reach the discovered tests through three list flattenings
  # (gtest_discover_tests' argument parsing, the generated include file and
  # GoogleTestAddTests' own set()), each eating one level of escaping; without
  # seven backslashes before each separator every label after the first is lost.
  string(REPLACE ";" "\\\\\\\\\\\\\\;" labels "${ARG_LABELS}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT 300)
  if("threads" IN_LIST ARG_LABELS)
    add_dependencies(qel_threads_tests ${name})
  endif()
endfunction()

# qel_oracle_test(NAME COMMAND cmd ... LABELS component [DEPENDS target ...])
# A comparison with a trustworthy tool on this machine; exit code 77 means the
# tool is missing and the test is reported as skipped.
function(qel_oracle_test name)
  cmake_parse_arguments(ARG "" "" "COMMAND;LABELS;DEPENDS" ${ARGN})
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES
    LABELS "oracle;${ARG_LABELS}" SKIP_RETURN_CODE 77 TIMEOUT 600
    ENVIRONMENT "QEL_BUILD_DIR=${CMAKE_BINARY_DIR};QEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# qel_fuzzer(NAME SOURCES a.cpp ... LIBS lib ... LABELS component)
# A libFuzzer target; under ctest it runs for QEL_FUZZ_SECONDS from the seed
# corpus in fuzz/corpus/NAME when there is one.
function(qel_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT QEL_BUILD_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(qel_fuzzers ${name})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
  set(seeds ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  if(NOT EXISTS ${seeds})
    set(seeds "")
  endif()
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name}
    COMMAND $<TARGET_FILE:${name}> -max_total_time=${QEL_FUZZ_SECONDS} -timeout=10
      -rss_limit_mb=2048 -print_final_stats=1 ${work} ${seeds})
  set_tests_properties(${name} PROPERTIES LABELS "fuzz;${ARG_LABELS}" TIMEOUT 300)
endfunction()

# qel_benchmark(NAME SOURCES a.cpp ... LIBS lib ...)
function(qel_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QEL_BUILD_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
