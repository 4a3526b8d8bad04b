target_sources(qelplatform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/call_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/date_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exit_handlers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_util.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/time_internal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utf.cpp)

# HTTP, memory and shared files, surfaces with PNG and JPEG decoding, plug-ins.
find_package(CURL REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_sources(qelplatform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/http_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_transfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg_decode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_decode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surface.cpp)
target_link_libraries(qelplatform PRIVATE CURL::libcurl PNG::PNG JPEG::JPEG)
include(${CMAKE_CURRENT_LIST_DIR}/ui_sources.cmake)
