# Picture decoding through OruSurface against libpng's simplified read and
# libjpeg's plainest decode, with the peak memory of a 2048x2048 decode; the
# avatar job end to end and the title look-up against plain libcurl fetches
# with the plainest decode or an expat parse; the image cache.
if(QEL_BUILD_BENCH AND TARGET qel_loopback_http)
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(CURL REQUIRED)
  find_package(EXPAT REQUIRED)
  qel_benchmark(hx_image_benchmark
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/hx_image_benchmark.cpp
    LIBS core qelplatform_testing qel_test_images PNG::PNG JPEG::JPEG)
  qel_benchmark(hx_lookup_benchmark
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/hx_lookup_benchmark.cpp
    LIBS core qelplatform_testing qel_loopback_http qel_test_images PNG::PNG CURL::libcurl
         EXPAT::EXPAT)
endif()
