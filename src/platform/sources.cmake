target_sources(vorn-obj PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/secure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/secret_block.cpp
  ${CMAKE_CURRENT_LIST_DIR}/random.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cpu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services.cpp)
