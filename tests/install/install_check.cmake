# Installs the build (with the project's own OpenSSL) into a scratch prefix,
# moves the tree elsewhere and uses the moved copy as a user would, with the
# build cache out of sight (HOME and VORN_CACHE_DIR pointing at empty places,
# no LD_LIBRARY_PATH, no OPENSSL_MODULES): every RUNPATH is relative to
# $ORIGIN and everything resolves inside the tree; app.c is built with
# pkg-config and with find_package(vorn-pqc) and run; the installed
# vorn-openssl loads vornprovider through the installed openssl.cnf, prefers
# it (genpkey X25519MLKEM768 writes its key, which the default provider
# cannot) and the same through the .include snippet; the tool runs; then
# libvorn-pqc is removed and the module must fail to load.
# -D: BUILD_DIR PREFIX SOURCE_DIR LIBDIR CC GENERATOR PKG_CONFIG CACHE_DIR READELF
cmake_minimum_required(VERSION 3.25)

function(run what)  # run(<what> COMMAND ... [EXPECT regex] [REJECT regex] [FAIL])
  cmake_parse_arguments(R "FAIL" "EXPECT;REJECT" "COMMAND" ${ARGN})
  execute_process(COMMAND ${R_COMMAND} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  WORKING_DIRECTORY "${scratch}")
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
  if(R_REJECT AND text MATCHES "${R_REJECT}")
    message(FATAL_ERROR "${what}: output matches '${R_REJECT}':\n${text}")
  endif()
  set(run_output "${text}" PARENT_SCOPE)
  message(STATUS "${what}: ok")
endfunction()

get_filename_component(work "${PREFIX}" DIRECTORY)
set(moved "${work}/moved/vorn")
set(consumer "${work}/install-consumer")
set(scratch "${work}/scratch")
file(REMOVE_RECURSE "${PREFIX}" "${work}/moved" "${consumer}" "${scratch}")
file(MAKE_DIRECTORY "${scratch}/home" "${consumer}")
run("cmake --install" COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}")

# Installed as a bundle, then moved: nothing may refer to the old place.
file(MAKE_DIRECTORY "${work}/moved")
file(RENAME "${PREFIX}" "${moved}")
set(libdir "${moved}/${LIBDIR}")
set(moddir "${libdir}/ossl-modules")
set(cnf "${moved}/etc/vorn-pqc/openssl.cnf")
set(snippet "${moved}/etc/vorn-pqc/vornprovider.cnf")
set(vopenssl "${moved}/bin/vorn-openssl")
foreach(f "${moddir}/vornprovider.so" "${moved}/bin/vorn-pqc" "${moved}/include/vorn/kem.h" "${cnf}" "${snippet}"
          "${libdir}/vorn-pqc/libcrypto.so.3" "${libdir}/vorn-pqc/libssl.so.3" "${vopenssl}")
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
if(EXISTS "${moved}/bin/openssl" OR EXISTS "${libdir}/libcrypto.so.3")
  message(FATAL_ERROR "the bundled OpenSSL stands where the system's would be found")
endif()

# Every ELF file: a RUNPATH made of $ORIGIN-relative entries only.
file(GLOB_RECURSE files LIST_DIRECTORIES false "${moved}/*")
set(elves 0)
foreach(f ${files})
  if(IS_SYMLINK "${f}")
    continue()
  endif()
  file(READ "${f}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  math(EXPR elves "${elves}+1")
  execute_process(COMMAND ${READELF} -d "${f}" OUTPUT_VARIABLE dyn RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf -d ${f} failed")
  endif()
  if(dyn MATCHES "\\(RPATH\\)")
    message(FATAL_ERROR "${f} has an RPATH (the loader prefers it to LD_LIBRARY_PATH):\n${dyn}")
  endif()
  string(REGEX MATCHALL "runpath: \\[[^]]*\\]" rp "${dyn}")
  foreach(r ${rp})
    string(REGEX REPLACE "^runpath: \\[(.*)\\]$" "\\1" r "${r}")
    string(REPLACE ":" ";" entries "${r}")
    foreach(e ${entries})
      if(NOT e MATCHES "^\\$ORIGIN(/|$)")
        message(FATAL_ERROR "${f}: RUNPATH entry '${e}' is not relative to $ORIGIN")
      endif()
    endforeach()
  endforeach()
  if(dyn MATCHES "${CACHE_DIR}|${BUILD_DIR}")
    message(FATAL_ERROR "${f} names the cache or the build tree:\n${dyn}")
  endif()
endforeach()
if(elves LESS 6)
  message(FATAL_ERROR "only ${elves} ELF files installed")
endif()
message(STATUS "${elves} ELF files, RUNPATHs relative to \$ORIGIN: ok")

# The cache out of sight from here on.
set(env ${CMAKE_COMMAND} -E env "HOME=${scratch}/home" "VORN_CACHE_DIR=${scratch}/no-cache"
        --unset=LD_LIBRARY_PATH --unset=OPENSSL_MODULES --unset=OPENSSL_CONF --unset=PKG_CONFIG_PATH)
# ldd: OpenSSL and libvorn-pqc come from the moved tree, never the cache.
function(resolves_inside what file)
  run("${what} resolves inside the tree" COMMAND ${env} ldd "${file}")
  string(REGEX MATCHALL "(libvorn-pqc|libcrypto|libssl)[^\n]*=> [^\n]*" deps "${run_output}")
  if(NOT deps)
    message(FATAL_ERROR "${what}: ldd lists neither libvorn-pqc nor OpenSSL:\n${run_output}")
  endif()
  foreach(d ${deps})
    if(NOT d MATCHES "=> ${moved}/")
      message(FATAL_ERROR "${what}: ${d} (not from ${moved})")
    endif()
  endforeach()
endfunction()
resolves_inside("the tool" "${moved}/bin/vorn-pqc")
resolves_inside("the module" "${moddir}/vornprovider.so")
resolves_inside("the openssl program" "${moved}/libexec/vorn-pqc/openssl")
resolves_inside("libvorn-pqc" "${libdir}/libvorn-pqc.so.1")

run("vorn-pqc --version" COMMAND ${env} "${moved}/bin/vorn-pqc" --version EXPECT "^vorn-pqc [0-9.]+ \\(OpenSSL 3\\.")
# The installed tool finds the installed module by itself.
run("vorn-pqc list" COMMAND ${env} "${moved}/bin/vorn-pqc" list EXPECT "from ${moddir}.*ML-KEM-768")

set(app_ok "app: ML-KEM-768 and ML-DSA-65 OK")
# pkg-config, with nothing but the moved tree on its path.
set(pc_env ${env} "PKG_CONFIG_PATH=${libdir}/pkgconfig")
execute_process(COMMAND ${pc_env} ${PKG_CONFIG} --cflags --libs vorn-pqc
                RESULT_VARIABLE rc OUTPUT_VARIABLE flags ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT flags MATCHES "-I${moved}/")
  message(FATAL_ERROR "pkg-config vorn-pqc: ${flags}${err}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
run("cc app.c with pkg-config" COMMAND ${env} ${CC} "${SOURCE_DIR}/app.c" ${flags} "-Wl,-rpath,${libdir}" -o "${consumer}/app-pc")
run("app built with pkg-config" COMMAND ${env} "${consumer}/app-pc" EXPECT "${app_ok}")
resolves_inside("the pkg-config app" "${consumer}/app-pc")
run("pkg-config module directory" COMMAND ${pc_env} ${PKG_CONFIG} --variable=modulesdir vorn-pqc
    EXPECT "^${libdir}/(pkgconfig/\\.\\./\\.\\./${LIBDIR}/)?ossl-modules")
run("pkg-config: libcrypto for static linking" COMMAND ${pc_env} ${PKG_CONFIG} --libs --static vorn-pqc
    EXPECT "libcrypto")

# find_package(vorn-pqc) -> vorn::pqc, OpenSSL linked in.
run("configure a find_package(vorn-pqc) project"
    COMMAND ${env} ${CMAKE_COMMAND} -S "${SOURCE_DIR}/consumer" -B "${consumer}/cmake" -G "${GENERATOR}"
            "-DCMAKE_PREFIX_PATH=${moved}" "-DCMAKE_C_COMPILER=${CC}")
run("build it" COMMAND ${env} ${CMAKE_COMMAND} --build "${consumer}/cmake")
run("app built with find_package" COMMAND ${env} "${consumer}/cmake/app" EXPECT "${app_ok}")
resolves_inside("the find_package app" "${consumer}/cmake/app")

# vorn-openssl with the installed openssl.cnf: both providers active,
# vornprovider preferred where both offer an algorithm.
set(ossl ${env} "${vopenssl}")
run("openssl.cnf loads vornprovider" COMMAND ${ossl} list -providers
    EXPECT "default[\r\n]+ +name: OpenSSL Default Provider[^\n]*[\r\n]+[^\n]*[\r\n]+ +status: active.*vornprovider[\r\n]+ +name: [^\n]*[\r\n]+[^\n]*[\r\n]+ +status: active")
run("openssl.cnf offers its KEMs" COMMAND ${ossl} list -kem-algorithms EXPECT "ML-KEM-768[^\n]* @ vornprovider")
# The default provider would make this key and then have no encoder for it:
# the key is written only if vornprovider made it.
file(REMOVE "${scratch}/x.key")
run("genpkey X25519MLKEM768 on vornprovider" COMMAND ${ossl} genpkey -algorithm X25519MLKEM768 -out x.key)
file(READ "${scratch}/x.key" key)
if(NOT key MATCHES "^-----BEGIN PRIVATE KEY-----")
  message(FATAL_ERROR "genpkey wrote no private key:\n${key}")
endif()
run("the key reads back" COMMAND ${ossl} pkey -in x.key -noout -text EXPECT "X25519MLKEM768|x25519|ML-KEM")
# The same configuration less its preference: the default provider makes
# the key, and writing it fails. (The preference is what does it.)
file(STRINGS "${cnf}" lines)
list(FILTER lines EXCLUDE REGEX "^alg_section")
list(JOIN lines "\n" text)
file(WRITE "${scratch}/no-preference.cnf" "${text}\n")
file(REMOVE "${scratch}/y.key")
run("genpkey X25519MLKEM768 without the preference" FAIL
    COMMAND ${env} "OPENSSL_CONF=${scratch}/no-preference.cnf" "${vopenssl}" genpkey -algorithm X25519MLKEM768 -out y.key)
# A system-style openssl.cnf (the default provider's activate commented
# out, as Debian ships it) with the snippet included at its end.
file(WRITE "${scratch}/system.cnf" "openssl_conf = openssl_init
[openssl_init]
providers = provider_sect
ssl_conf = ssl_sect
[provider_sect]
default = default_sect
[default_sect]
# activate = 1
[ssl_sect]
system_default = system_default_sect
[system_default_sect]
CipherString = DEFAULT:@SECLEVEL=2
.include ${snippet}
")
set(sys_ossl ${env} "OPENSSL_CONF=${scratch}/system.cnf" "${vopenssl}")
run("the snippet in a system openssl.cnf loads both" COMMAND ${sys_ossl} list -providers
    EXPECT "default[\r\n]+ +name: OpenSSL Default Provider[^\n]*[\r\n]+[^\n]*[\r\n]+ +status: active.*vornprovider[\r\n]+ +name: [^\n]*[\r\n]+[^\n]*[\r\n]+ +status: active")
file(REMOVE "${scratch}/z.key")
run("genpkey X25519MLKEM768 through the snippet" COMMAND ${sys_ossl} genpkey -algorithm X25519MLKEM768 -out z.key)
run("the default provider still serves the rest" COMMAND ${sys_ossl} genpkey -algorithm ED25519 -out ed.key)

# Without libvorn-pqc the module does not load, and says why.
file(GLOB libs "${libdir}/libvorn-pqc.so*")
if(NOT libs)
  message(FATAL_ERROR "libvorn-pqc not installed beside the module")
endif()
file(REMOVE ${libs})
run("the module without libvorn-pqc" FAIL
    COMMAND ${env} "OPENSSL_CONF=/dev/null" "${vopenssl}" list -providers -provider-path "${moddir}" -provider vornprovider
    EXPECT "libvorn-pqc")
file(REMOVE_RECURSE "${work}/moved" "${consumer}" "${scratch}")
