# What `cmake --install` adds beside the targets' own install rules: the
# CMake package (find_package(vorn-pqc) -> vorn::pqc), vorn-pqc.pc for
# pkg-config, and an openssl.cnf that loads the installed provider.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VORN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vorn-pqc)
# GNUInstallDirs keeps "etc" relative even for /usr, whose is /etc.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(VORN_PKG_SYSCONFDIR "${CMAKE_INSTALL_FULL_SYSCONFDIR}")
else()
  set(VORN_PKG_SYSCONFDIR "${CMAKE_INSTALL_SYSCONFDIR}")
endif()
set(VORN_MODULES_DIR ${VORN_MODULES_INSTALL_DIR})

install(EXPORT vorn-pqc-targets NAMESPACE vorn:: FILE vorn-pqc-targets.cmake DESTINATION ${VORN_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vorn-pqc-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/vorn-pqc-config.cmake
  INSTALL_DESTINATION ${VORN_CMAKE_DIR}
  PATH_VARS VORN_MODULES_DIR VORN_PKG_SYSCONFDIR VORN_OPENSSL_PRIVATE_DIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vorn-pqc-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vorn-pqc-config.cmake ${CMAKE_CURRENT_BINARY_DIR}/vorn-pqc-config-version.cmake
  DESTINATION ${VORN_CMAKE_DIR})

# The project's own OpenSSL goes with the install: its libraries in a
# directory of their own, its openssl program as bin/vorn-openssl (a name
# no system openssl has), which runs with the installed openssl.cnf and
# module unless told otherwise. RUNPATHs are set relative to $ORIGIN
# (patchelf: the cache's build carries none to rewrite).
if(VORN_OPENSSL_BUNDLED AND NOT CMAKE_CROSSCOMPILING)
  find_program(VORN_PATCHELF patchelf)
  if(NOT VORN_PATCHELF)
    message(WARNING "patchelf not found (scripts/install-deps.sh installs it): the install carries no openssl program")
  endif()
  foreach(_l libcrypto.so.3 libssl.so.3)
    file(REAL_PATH "${VORN_OPENSSL_LIBDIR}/${_l}" _real)
    install(FILES "${_real}" DESTINATION ${VORN_OPENSSL_PRIVATE_DIR} RENAME ${_l})
  endforeach()
  if(VORN_PATCHELF AND EXISTS "${OPENSSL_ROOT_DIR}/bin/openssl")
    set(VORN_LIBEXEC_DIR "${CMAKE_INSTALL_LIBEXECDIR}/vorn-pqc")
    install(PROGRAMS "${OPENSSL_ROOT_DIR}/bin/openssl" DESTINATION ${VORN_LIBEXEC_DIR})
    vorn_relative_dir(_x2l "${VORN_LIBEXEC_DIR}" "${VORN_OPENSSL_PRIVATE_DIR}")
    vorn_relative_dir(_b2p "${CMAKE_INSTALL_BINDIR}" ".")
    set(VORN_WRAP_OPENSSL "${VORN_LIBEXEC_DIR}/openssl")
    set(VORN_WRAP_MODULES "${VORN_MODULES_INSTALL_DIR}")
    set(VORN_WRAP_CNF "${VORN_PKG_SYSCONFDIR}/vorn-pqc/openssl.cnf")
    if(IS_ABSOLUTE "${VORN_PKG_SYSCONFDIR}")
      set(VORN_WRAP_CNF_ABS 1)
    else()
      set(VORN_WRAP_CNF_ABS 0)
    endif()
    set(VORN_WRAP_TO_PREFIX "${_b2p}")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/vorn-openssl.in ${CMAKE_CURRENT_BINARY_DIR}/vorn-openssl @ONLY)
    install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/vorn-openssl DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(CODE "
      set(_p \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
      execute_process(COMMAND \"${VORN_PATCHELF}\" --set-rpath \"\$ORIGIN/${_x2l}\" \"\${_p}/${VORN_LIBEXEC_DIR}/openssl\" RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR \"patchelf failed on the openssl program\")
      endif()
      execute_process(COMMAND \"${VORN_PATCHELF}\" --set-rpath \"\$ORIGIN\" \"\${_p}/${VORN_OPENSSL_PRIVATE_DIR}/libssl.so.3\" RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR \"patchelf failed on libssl\")
      endif()
    ")
  endif()
endif()

# vorn-pqc.pc and openssl.cnf hold absolute paths under the prefix, known
# only when installing (it may be given to cmake --install), so they are
# written then. With the system's OpenSSL the configuration names the
# module by its full path, so any OpenSSL program may use it; with the
# bundled one only vorn-openssl can load the module, and the configuration
# names it alone, found in the modules directory vorn-openssl gives
# (OPENSSL_MODULES), so the tree still works once moved.
if(IS_ABSOLUTE "${CMAKE_INSTALL_SYSCONFDIR}")
  set(_etc "${CMAKE_INSTALL_SYSCONFDIR}/vorn-pqc")
elseif(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(_etc "/etc/vorn-pqc")
else()
  set(_etc "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SYSCONFDIR}/vorn-pqc")
endif()
vorn_full_install_dir(_moddir_full "${VORN_MODULES_INSTALL_DIR}")
if(IS_ABSOLUTE "${VORN_MODULES_INSTALL_DIR}")
  set(_modpath "${VORN_MODULES_INSTALL_DIR}/vornprovider.so")
  set(_pcmoddir "${VORN_MODULES_INSTALL_DIR}")
else()
  set(_modpath "\${CMAKE_INSTALL_PREFIX}/${VORN_MODULES_INSTALL_DIR}/vornprovider.so")
  set(_pcmoddir "\${CMAKE_INSTALL_PREFIX}/${VORN_MODULES_INSTALL_DIR}")
endif()
# The bundled install's vorn-pqc.pc finds the prefix from its own place.
if(VORN_OPENSSL_BUNDLED)
  vorn_relative_dir(_pc2p "${CMAKE_INSTALL_LIBDIR}/pkgconfig" ".")
  string(REGEX REPLACE "/$" "" _pc2p "${_pc2p}")
  set(_pcprefix "\\\${pcfiledir}/${_pc2p}")
  set(_pcmoddir "\\\${prefix}/${VORN_MODULES_INSTALL_DIR}")
  set(_pclibs "Libs.private: -L\\\${prefix}/${VORN_OPENSSL_PRIVATE_DIR} -l:libcrypto.so.3")
else()
  set(_pcprefix "\${CMAKE_INSTALL_PREFIX}")
endif()
set(_pclibdir "\\\${prefix}/${CMAKE_INSTALL_LIBDIR}")
set(_pcincdir "\\\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
if(VORN_OPENSSL_BUNDLED)
  set(_modpath "vornprovider.so")
  set(_pcreq "")
else()
  set(_pcreq "Requires.private: libcrypto >= 3.5")
  set(_pclibs "")
endif()
install(CODE "
  set(VORN_PREFIX \"${_pcprefix}\")
  set(VORN_LIBDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}\")
  set(VORN_INCLUDEDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_INCLUDEDIR}\")
  set(VORN_PC_LIBDIR \"${_pclibdir}\")
  set(VORN_PC_INCLUDEDIR \"${_pcincdir}\")
  set(VORN_MODULE_PATH \"${_modpath}\")
  set(VORN_PC_MODULESDIR \"${_pcmoddir}\")
  set(VORN_PC_REQUIRES \"${_pcreq}\")
  set(VORN_PC_LIBS_PRIVATE \"${_pclibs}\")
  set(PROJECT_VERSION ${PROJECT_VERSION})
  foreach(_f \"${CMAKE_CURRENT_LIST_DIR}/vorn-pqc.pc.in=\${VORN_LIBDIR}/pkgconfig/vorn-pqc.pc\"
             \"${CMAKE_CURRENT_LIST_DIR}/openssl.cnf.in=${_etc}/openssl.cnf\"
             \"${CMAKE_CURRENT_LIST_DIR}/vornprovider.cnf.in=${_etc}/vornprovider.cnf\")
    string(REPLACE \"=\" \";\" _f \"\${_f}\")
    list(GET _f 0 _in)
    list(GET _f 1 _out)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${_out}\")
    configure_file(\"\${_in}\" \"\$ENV{DESTDIR}\${_out}\" @ONLY)
  endforeach()
")
