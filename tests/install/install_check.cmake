# Installs the build into a scratch prefix and uses the installed copy as a
# user would: builds app.c with pkg-config and with find_package(vorn-pqc)
# and runs both, loads the installed provider into the openssl program
# through the installed openssl.cnf, lists it with the installed tool; then
# removes libvorn-pqc and expects the module to fail to load.
# -D: BUILD_DIR PREFIX SOURCE_DIR LIBDIR CC GENERATOR OPENSSL OPENSSL_LIBDIR PKG_CONFIG
cmake_minimum_required(VERSION 3.25)

function(run what)  # run(<what> COMMAND ... [EXPECT regex] [FAIL])
  cmake_parse_arguments(R "FAIL" "EXPECT" "COMMAND" ${ARGN})
  execute_process(COMMAND ${R_COMMAND} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(text "${out}${err}")
  if(R_FAIL)
    if(rc EQUAL 0)
      message(FATAL_ERROR "${what}: succeeded but should fail:\n${text}")
    endif()
  elseif(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what}: failed (${rc}):\n${text}")
  endif()
  if(R_EXPECT AND NOT text MATCHES "${R_EXPECT}")
    message(FATAL_ERROR "${what}: output does not match '${R_EXPECT}':\n${text}")
  endif()
  message(STATUS "${what}: ok")
endfunction()

get_filename_component(work "${PREFIX}" DIRECTORY)
set(consumer "${work}/install-consumer")
file(REMOVE_RECURSE "${PREFIX}" "${consumer}")
run("cmake --install" COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}")
set(libdir "${PREFIX}/${LIBDIR}")
set(moddir "${libdir}/ossl-modules")
set(cnf "${PREFIX}/etc/vorn-pqc/openssl.cnf")
foreach(f "${moddir}/vornprovider.so" "${PREFIX}/bin/vorn-pqc" "${PREFIX}/include/vorn/kem.h" "${cnf}")
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
set(app_ok "app: ML-KEM-768 and ML-DSA-65 OK")

# pkg-config, with nothing but the installed tree on its path.
set(pc_env ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${libdir}/pkgconfig")
execute_process(COMMAND ${pc_env} ${PKG_CONFIG} --cflags --libs vorn-pqc
                RESULT_VARIABLE rc OUTPUT_VARIABLE flags ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT flags MATCHES "-I${PREFIX}/include")
  message(FATAL_ERROR "pkg-config vorn-pqc: ${flags}${err}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
file(MAKE_DIRECTORY "${consumer}")
run("cc app.c with pkg-config" COMMAND ${CC} "${SOURCE_DIR}/app.c" ${flags} "-Wl,-rpath,${libdir}" -o "${consumer}/app-pc")
run("app built with pkg-config" COMMAND "${consumer}/app-pc" EXPECT "${app_ok}")
run("pkg-config module directory" COMMAND ${pc_env} ${PKG_CONFIG} --variable=modulesdir vorn-pqc
    EXPECT "ossl-modules")

# find_package(vorn-pqc) -> vorn::pqc
run("configure a find_package(vorn-pqc) project"
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}/consumer" -B "${consumer}/cmake" -G "${GENERATOR}"
            "-DCMAKE_PREFIX_PATH=${PREFIX}" "-DCMAKE_C_COMPILER=${CC}")
run("build it" COMMAND ${CMAKE_COMMAND} --build "${consumer}/cmake")
run("app built with find_package" COMMAND "${consumer}/cmake/app" EXPECT "${app_ok}")

# The openssl program with the installed openssl.cnf: both providers active,
# vornprovider's algorithms offered. Only OpenSSL's own libraries are on the
# search path; the module finds libvorn-pqc by itself.
set(ossl ${CMAKE_COMMAND} -E env --unset=OPENSSL_MODULES "LD_LIBRARY_PATH=${OPENSSL_LIBDIR}" "OPENSSL_CONF=${cnf}" ${OPENSSL})
run("openssl.cnf loads vornprovider" COMMAND ${ossl} list -providers
    EXPECT "default[\r\n]+ +name: OpenSSL Default Provider[^\n]*[\r\n]+[^\n]*[\r\n]+ +status: active.*vornprovider[\r\n]+ +name: [^\n]*[\r\n]+[^\n]*[\r\n]+ +status: active")
run("openssl.cnf offers its KEMs" COMMAND ${ossl} list -kem-algorithms EXPECT "ML-KEM-768[^\n]* @ vornprovider")

# The installed tool finds the installed module by itself.
run("vorn-pqc list" COMMAND ${CMAKE_COMMAND} -E env --unset=OPENSSL_MODULES "${PREFIX}/bin/vorn-pqc" list
    EXPECT "ML-KEM-768")

# Without libvorn-pqc the module does not load, and says why.
file(GLOB libs "${libdir}/libvorn-pqc.so*")
if(NOT libs)
  message(FATAL_ERROR "libvorn-pqc not installed beside the module")
endif()
file(REMOVE ${libs})
run("the module without libvorn-pqc" FAIL
    COMMAND ${CMAKE_COMMAND} -E env --unset=OPENSSL_MODULES "LD_LIBRARY_PATH=${OPENSSL_LIBDIR}"
            ${OPENSSL} list -providers -provider-path "${moddir}" -provider vornprovider
    EXPECT "libvorn-pqc")
file(REMOVE_RECURSE "${PREFIX}" "${consumer}")
