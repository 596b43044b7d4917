# The ML-DSA NEON kernels and the NEON copy of the engine (AArch64 only).
# VORN_MLDSA_HAVE_NEON puts the copy into the family's dispatch table, which
# selects it where the processor has Advanced SIMD (mld_cpu_has_extension(2)).
if(VORN_AARCH64)
  target_sources(vorn-obj PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/poly_neon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rej_neon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/challenge_neon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pack_neon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mldsa_neon.cpp)
  target_compile_definitions(vorn-obj PRIVATE VORN_MLDSA_HAVE_NEON=1)
endif()
