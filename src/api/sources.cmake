# Configuration files and key import/export of the three families.
target_sources(vorn-obj PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/config_families.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keys_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keys_private.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keys_families.cpp)
