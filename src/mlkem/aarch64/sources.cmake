# The ML-KEM NEON routines and the NEON builds of the engine (AArch64 only).
# VORN_MLKEM_NEON lets the KEM family's dispatch (src/api/kem_engine.cpp)
# choose these builds when the processor has Advanced SIMD.
if(VORN_AARCH64)
  target_sources(vorn-obj PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/poly_neon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rej_uniform_neon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mlkem_neon.cpp)
  target_compile_definitions(vorn-obj PRIVATE VORN_MLKEM_NEON=1)
endif()
