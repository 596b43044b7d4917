# Builds the library, provider and tool against a "system" OpenSSL 3.5
# found through pkg-config (the cache's, standing in for Debian 13's),
# installs with a /usr prefix under DESTDIR and checks what a distribution
# package would hold: nothing of OpenSSL, the module in OpenSSL's own
# modules directory, the configuration in /etc, libcrypto as a dependency of
# vorn-pqc.pc and of the CMake package; then loads the staged module into
# that OpenSSL with the staged openssl.cnf.
# -D: SOURCE_DIR WORK GENERATOR CC CXX PC_PATH OPENSSL OPENSSL_LIBDIR READELF PKG_CONFIG
cmake_minimum_required(VERSION 3.25)

function(run what)  # run(<what> COMMAND ... [EXPECT regex])
  cmake_parse_arguments(R "" "EXPECT" "COMMAND" ${ARGN})
  execute_process(COMMAND ${R_COMMAND} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(text "${out}${err}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what}: failed (${rc}):\n${text}")
  endif()
  if(R_EXPECT AND NOT text MATCHES "${R_EXPECT}")
    message(FATAL_ERROR "${what}: output does not match '${R_EXPECT}':\n${text}")
  endif()
  message(STATUS "${what}: ok")
endfunction()

set(build "${WORK}/build")
set(stage "${WORK}/stage")
file(REMOVE_RECURSE "${stage}")
set(env ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${PC_PATH}")
run("configure with VORN_OPENSSL=system"
    COMMAND ${env} ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
            -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=OFF -DVORN_OPENSSL=system
            -DCMAKE_INSTALL_PREFIX=/usr "-DCMAKE_C_COMPILER=${CC}" "-DCMAKE_CXX_COMPILER=${CXX}"
    EXPECT "OpenSSL 3\\.[0-9.]+: the system's, modules in ${OPENSSL_LIBDIR}/ossl-modules")
run("build" COMMAND ${CMAKE_COMMAND} --build "${build}" -j 4)
run("install under DESTDIR" COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${stage}" ${CMAKE_COMMAND} --install "${build}")

file(STRINGS "${build}/CMakeCache.txt" libdir REGEX "^CMAKE_INSTALL_LIBDIR:")
string(REGEX REPLACE "^[^=]*=" "" libdir "${libdir}")
set(lib "${stage}/usr/${libdir}")
set(module "${stage}${OPENSSL_LIBDIR}/ossl-modules/vornprovider.so")
foreach(f "${module}" "${stage}/etc/vorn-pqc/openssl.cnf" "${stage}/etc/vorn-pqc/vornprovider.cnf"
          "${lib}/libvorn-pqc.so.1" "${stage}/usr/bin/vorn-pqc" "${lib}/pkgconfig/vorn-pqc.pc")
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB_RECURSE ossl_files "${stage}/*libcrypto*" "${stage}/*libssl*" "${stage}/*/vorn-openssl" "${stage}/usr/etc")
if(ossl_files)
  message(FATAL_ERROR "installed with a system OpenSSL: ${ossl_files}")
endif()
file(READ "${stage}/etc/vorn-pqc/openssl.cnf" cnf)
if(NOT cnf MATCHES "module = ${OPENSSL_LIBDIR}/ossl-modules/vornprovider.so\n" OR NOT cnf MATCHES "default_properties = \\?provider=vornprovider")
  message(FATAL_ERROR "openssl.cnf:\n${cnf}")
endif()
file(READ "${lib}/pkgconfig/vorn-pqc.pc" pc)
if(NOT pc MATCHES "\nRequires.private: libcrypto" OR NOT pc MATCHES "\nmodulesdir=${OPENSSL_LIBDIR}/ossl-modules\n")
  message(FATAL_ERROR "vorn-pqc.pc:\n${pc}")
endif()
file(READ "${lib}/cmake/vorn-pqc/vorn-pqc-config.cmake" config)
if(NOT config MATCHES "find_dependency\\(OpenSSL 3\\.5\\)" OR NOT config MATCHES "/etc/vorn-pqc/openssl.cnf\"")
  message(FATAL_ERROR "vorn-pqc-config.cmake:\n${config}")
endif()
# A /usr install leaves the search to the loader: no RUNPATH but a system
# OpenSSL's own directory (here the cache's, outside the default path).
foreach(f "${module}" "${lib}/libvorn-pqc.so.1" "${stage}/usr/bin/vorn-pqc")
  execute_process(COMMAND ${READELF} -d "${f}" OUTPUT_VARIABLE dyn)
  string(REGEX MATCHALL "(runpath|rpath): \\[[^]]*\\]" rp "${dyn}")
  string(REPLACE "${OPENSSL_LIBDIR}" "" rest "${rp}")
  if(rest MATCHES "ORIGIN|/")
    message(FATAL_ERROR "${f}: ${rp}")
  endif()
endforeach()
message(STATUS "no RUNPATH into the install: ok")

# The staged module and configuration in that OpenSSL (the staged library
# found through LD_LIBRARY_PATH, as /usr/lib would be).
set(module_dir "${stage}${OPENSSL_LIBDIR}/ossl-modules")
string(REPLACE "module = " "module = ${stage}" staged "${cnf}")
file(WRITE "${WORK}/staged.cnf" "${staged}")
set(ossl ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${lib}:${OPENSSL_LIBDIR}" "OPENSSL_CONF=${WORK}/staged.cnf"
    --unset=OPENSSL_MODULES ${OPENSSL})
run("the staged openssl.cnf loads vornprovider" COMMAND ${ossl} list -providers
    EXPECT "vornprovider[\r\n]+ +name: [^\n]*[\r\n]+[^\n]*[\r\n]+ +status: active")
file(REMOVE "${WORK}/x.key")
run("genpkey X25519MLKEM768" COMMAND ${ossl} genpkey -algorithm X25519MLKEM768 -out "${WORK}/x.key")
file(REMOVE_RECURSE "${stage}")
