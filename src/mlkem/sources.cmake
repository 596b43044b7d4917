# The ML-KEM engine (portable builds) and the VORN_KEM_* interface.
target_sources(vorn-obj PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mlkem_ref.cpp
  ${PROJECT_SOURCE_DIR}/src/api/kem_api.cpp
  ${PROJECT_SOURCE_DIR}/src/api/kem_engine.cpp
  ${PROJECT_SOURCE_DIR}/src/api/kem_expanded.cpp)
