# The ML-DSA AVX2 routines and AVX2 builds of the engine (x86-64 only); only
# the routines' file gets -mavx2. VORN_MLDSA_HAVE_AVX2 puts the builds into
# the family's per-call choice, which takes them when
# mld_cpu_has_extension(1) reports usable AVX2.
if(VORN_X86_64)
  target_sources(vorn-obj PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/poly_avx2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mldsa_avx2.cpp)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/poly_avx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2")
  target_compile_definitions(vorn-obj PRIVATE VORN_MLDSA_HAVE_AVX2=1)
endif()
