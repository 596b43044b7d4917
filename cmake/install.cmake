# What `cmake --install` adds beside the targets' own install rules: the
# CMake package (find_package(vorn-pqc) -> vorn::pqc), vorn-pqc.pc for
# pkg-config, and an openssl.cnf that loads the installed provider.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VORN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vorn-pqc)
set(VORN_MODULES_DIR ${CMAKE_INSTALL_LIBDIR}/ossl-modules)

install(EXPORT vorn-pqc-targets NAMESPACE vorn:: FILE vorn-pqc-targets.cmake DESTINATION ${VORN_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vorn-pqc-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/vorn-pqc-config.cmake
  INSTALL_DESTINATION ${VORN_CMAKE_DIR}
  PATH_VARS VORN_MODULES_DIR CMAKE_INSTALL_SYSCONFDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vorn-pqc-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vorn-pqc-config.cmake ${CMAKE_CURRENT_BINARY_DIR}/vorn-pqc-config-version.cmake
  DESTINATION ${VORN_CMAKE_DIR})

# vorn-pqc.pc and openssl.cnf hold absolute paths under the prefix, known
# only when installing (it may be given to cmake --install), so they are
# written then.
if(IS_ABSOLUTE "${CMAKE_INSTALL_SYSCONFDIR}")
  set(_etc "${CMAKE_INSTALL_SYSCONFDIR}/vorn-pqc")
else()
  set(_etc "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SYSCONFDIR}/vorn-pqc")
endif()
install(CODE "
  set(VORN_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(VORN_LIBDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}\")
  set(VORN_INCLUDEDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_INCLUDEDIR}\")
  set(VORN_MODULE_PATH \"\${CMAKE_INSTALL_PREFIX}/${VORN_MODULES_DIR}/vornprovider.so\")
  set(PROJECT_VERSION ${PROJECT_VERSION})
  foreach(_f \"${CMAKE_CURRENT_LIST_DIR}/vorn-pqc.pc.in=\${VORN_LIBDIR}/pkgconfig/vorn-pqc.pc\"
             \"${CMAKE_CURRENT_LIST_DIR}/openssl.cnf.in=${_etc}/openssl.cnf\")
    string(REPLACE \"=\" \";\" _f \"\${_f}\")
    list(GET _f 0 _in)
    list(GET _f 1 _out)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${_out}\")
    configure_file(\"\${_in}\" \"\$ENV{DESTDIR}\${_out}\" @ONLY)
  endforeach()
")
