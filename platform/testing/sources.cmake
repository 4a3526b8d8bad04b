target_sources(qelplatform_testing PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/clock_seam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernel_seam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/oru_seam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_seam.cpp)
