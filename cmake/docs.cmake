# Documents: manual pages from POD (pod2man, Debian's perl), the API
# reference from the public headers (Doxygen, target `docs`), and the files
# installed under share/doc/vorn-pqc.
include(GNUInstallDirs)

set(VORN_DOC_SRC ${PROJECT_SOURCE_DIR}/docs)
set(VORN_MAN_PAGES vorn-pqc.1 vornprovider.7 libvorn-pqc.3)

find_program(POD2MAN_EXECUTABLE pod2man)
find_program(PODCHECKER_EXECUTABLE podchecker)
find_program(DOXYGEN_EXECUTABLE doxygen)

if(POD2MAN_EXECUTABLE)
  set(_man_out)
  foreach(page ${VORN_MAN_PAGES})
    string(REGEX MATCH "[0-9]$" _section ${page})
    string(REGEX REPLACE "\\.[0-9]$" "" _name ${page})
    set(_out ${CMAKE_BINARY_DIR}/docs/man/man${_section}/${page})
    add_custom_command(OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/docs/man/man${_section}
      COMMAND ${POD2MAN_EXECUTABLE} --section=${_section} --name=${_name} --center=vorn-pqc
              --release=${PROJECT_VERSION} --date=${PROJECT_VERSION} --errors=die
              ${VORN_DOC_SRC}/man/${page}.pod ${_out}
      DEPENDS ${VORN_DOC_SRC}/man/${page}.pod
      COMMENT "pod2man ${page}")
    list(APPEND _man_out ${_out})
    install(FILES ${_out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${_section})
  endforeach()
  add_custom_target(man ALL DEPENDS ${_man_out})
else()
  message(STATUS "pod2man not found: no manual pages")
endif()

# The reference: `cmake --build <dir> --target docs`, then installed (when
# built) under share/doc/vorn-pqc/api.
set(VORN_DOXY_OUT ${CMAKE_BINARY_DIR}/docs/api)
set(VORN_DOXY_UNDOCUMENTED NO)
set(VORN_DOXY_AS_ERROR YES)
set(VORN_DOXY_LOG ${CMAKE_BINARY_DIR}/docs/doxygen.log)
configure_file(${VORN_DOC_SRC}/api/Doxyfile.in ${CMAKE_BINARY_DIR}/docs/Doxyfile @ONLY)
# The test's copy: every warning logged, undocumented names included.
set(VORN_DOXY_OUT ${CMAKE_BINARY_DIR}/docs/api-check)
set(VORN_DOXY_UNDOCUMENTED YES)
set(VORN_DOXY_AS_ERROR NO)
set(VORN_DOXY_LOG ${CMAKE_BINARY_DIR}/docs/doxygen-check.log)
configure_file(${VORN_DOC_SRC}/api/Doxyfile.in ${CMAKE_BINARY_DIR}/docs/Doxyfile.check @ONLY)
if(DOXYGEN_EXECUTABLE)
  add_custom_target(docs
    COMMAND ${DOXYGEN_EXECUTABLE} ${CMAKE_BINARY_DIR}/docs/Doxyfile
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/docs
    COMMENT "Doxygen: API reference in ${CMAKE_BINARY_DIR}/docs/api/html"
    VERBATIM)
else()
  add_custom_target(docs COMMAND ${CMAKE_COMMAND} -E echo "doxygen not found: install it (scripts/install-deps.sh)" COMMAND false)
endif()
install(DIRECTORY ${CMAKE_BINARY_DIR}/docs/api/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/api OPTIONAL)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/SECURITY.md
              ${PROJECT_SOURCE_DIR}/README.md ${VORN_DOC_SRC}/interop.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
