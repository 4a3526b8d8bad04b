target_sources(qelplatform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rvt.cpp)
