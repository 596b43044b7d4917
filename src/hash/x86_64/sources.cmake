# The x86-64 copies of the four-way Keccak (x86-64 only). Only these files
# get their target flags; the library as a whole still runs on any x86-64
# processor, and the run-time choice (keccak_x4.cpp) takes a copy only where
# cpuid and the kernel's saved state (xgetbv) allow it.
if(VORN_X86_64)
  target_sources(vorn-obj PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/keccak_x4_avx2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/keccak_x4_avx512.cpp)
  # GCC's SLP vectoriser reshuffles the already vectorised Keccak rounds and
  # costs about a fifth of the permutation's speed.
  set(_vorn_avx2 -mavx2)
  set(_vorn_avx512 -mavx2 -mavx512f -mavx512vl)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND _vorn_avx2 -fno-tree-slp-vectorize)
    list(APPEND _vorn_avx512 -fno-tree-slp-vectorize)
  endif()
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/keccak_x4_avx2.cpp PROPERTIES COMPILE_OPTIONS "${_vorn_avx2}")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/keccak_x4_avx512.cpp PROPERTIES COMPILE_OPTIONS "${_vorn_avx512}")
  # The multi-lane SHA-256 and SHA-512 (sha2_lanes.cpp chooses among them).
  target_sources(vorn-obj PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/sha2_lanes_avx2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sha2_lanes_avx512.cpp)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/sha2_lanes_avx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/sha2_lanes_avx512.cpp
    PROPERTIES COMPILE_OPTIONS "-mavx2;-mavx512f;-mavx512vl")
endif()
