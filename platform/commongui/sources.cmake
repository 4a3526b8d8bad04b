target_sources(qelplatform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/commongui.cpp)
