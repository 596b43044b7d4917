# The ML-KEM AVX2 routines and AVX2 builds of the engine (x86-64 only). Only
# the files of routines get -mavx2; the library as a whole still runs on
# x86-64 processors without AVX2, which the run-time choice keeps on the
# portable builds. VORN_X86_64_AVX2 lets the dispatch see these builds.
if(VORN_X86_64)
  target_sources(vorn-obj PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/poly_avx2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mlkem_avx2.cpp)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/poly_avx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2")
  target_compile_definitions(vorn-obj PRIVATE VORN_X86_64_AVX2=1)
endif()
