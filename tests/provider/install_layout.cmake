# Installs the build into a scratch prefix, loads the installed module with
# the openssl program, then removes libvorn-pqc and expects loading to fail.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${rc}")
endif()
set(moddir "${PREFIX}/${LIBDIR}/ossl-modules")
if(NOT EXISTS "${moddir}/vornprovider.so")
  message(FATAL_ERROR "no module in ${moddir}")
endif()

function(list_providers out_rc out_text)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=OPENSSL_MODULES "LD_LIBRARY_PATH=${OPENSSL_LIBDIR}"
            ${OPENSSL} list -providers -provider-path "${moddir}" -provider vornprovider
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

list_providers(rc text)
if(NOT rc EQUAL 0 OR NOT text MATCHES "status: active")
  message(FATAL_ERROR "installed module did not load:\n${text}")
endif()

file(GLOB libs "${PREFIX}/${LIBDIR}/libvorn-pqc.so*")
if(NOT libs)
  message(FATAL_ERROR "libvorn-pqc not installed beside the module")
endif()
file(REMOVE ${libs})
list_providers(rc text)
if(rc EQUAL 0 OR NOT text MATCHES "libvorn-pqc")
  message(FATAL_ERROR "module loaded without libvorn-pqc:\n${text}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed module loads with its library and fails without it")
