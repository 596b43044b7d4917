target_sources(vorn-obj PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/keccak_f1600.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keccak_x4.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fips202_ref.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pre_hash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sha2_256.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sha2_512.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sha2_lanes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sha3.cpp)

# The permutation keeps all 25 lanes in scalar registers; GCC's SLP
# vectoriser moves parts of theta into vector registers and costs ~10%.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(
    ${CMAKE_CURRENT_LIST_DIR}/keccak_f1600.cpp
    PROPERTIES COMPILE_OPTIONS "-fno-tree-slp-vectorize")
endif()
