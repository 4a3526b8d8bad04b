# Japanese, Chinese and Korean conversion throughput against glibc iconv and ICU in one run.
find_package(ICU COMPONENTS uc)
if(ICU_FOUND)
  qel_benchmark(charconv_cjk_benchmark
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/charconv_cjk_benchmark.cpp
    LIBS charconv ICU::uc)
endif()
