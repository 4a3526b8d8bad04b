target_sources(qelplatform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/commondialog.cpp
  # The dialog's recorded framework calls (platform/oru/oru_dist.h).
  ${CMAKE_SOURCE_DIR}/platform/oru/dist_calls.cpp)
target_sources(qelplatform_testing PRIVATE ${CMAKE_SOURCE_DIR}/platform/testing/commondialog_seam.cpp)
