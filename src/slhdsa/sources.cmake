# SLH-DSA engine (FIPS 205) and the VORN_SLHDSA_* interface.
target_sources(vorn-obj PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/slh_params.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slh_sha2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slh_shake.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slh_dsa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slh_prehash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../api/slhdsa_api.cpp)
