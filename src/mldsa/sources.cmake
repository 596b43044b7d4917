target_sources(vorn-obj PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mldsa_ref.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../api/mldsa_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../api/mldsa_levels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../api/mldsa_expanded.cpp)
