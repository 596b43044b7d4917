# Where things are installed, known before the targets are defined: the
# install RUNPATHs are relative to each binary's own place ($ORIGIN), so the
# installed tree can be moved or copied whole.
include(GNUInstallDirs)

# The provider module: the system OpenSSL's modules directory (so every
# OpenSSL program of the system can load it), else <libdir>/ossl-modules.
if(VORN_OPENSSL_BUNDLED)
  set(_moddir "${CMAKE_INSTALL_LIBDIR}/ossl-modules")
else()
  set(_moddir "${VORN_SYSTEM_MODULESDIR}")
endif()
set(VORN_MODULES_INSTALL_DIR "${_moddir}" CACHE PATH
  "Where vornprovider.so is installed (relative: to the prefix)")
# The bundled OpenSSL's libraries go into a directory of their own, so they
# never stand in for the system's libcrypto.so.3 in the loader's path.
set(VORN_OPENSSL_PRIVATE_DIR "${CMAKE_INSTALL_LIBDIR}/vorn-pqc")

function(vorn_full_install_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# vorn_relative_dir(<out> <from> <to>): <to> as seen from <from>, both
# install directories (relative to the prefix or absolute).
function(vorn_relative_dir out from to)
  if(NOT IS_ABSOLUTE "${from}" AND NOT IS_ABSOLUTE "${to}")
    file(RELATIVE_PATH rel "/${from}" "/${to}")
  else()
    vorn_full_install_dir(f "${from}")
    vorn_full_install_dir(t "${to}")
    file(RELATIVE_PATH rel "${f}" "${t}")
  endif()
  if(rel STREQUAL "")
    set(rel ".")
  endif()
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()

# vorn_install_rpath(<target> <install dir of target>): the installed
# target finds libvorn-pqc (and the bundled OpenSSL) from where it lies.
function(vorn_install_rpath target dir)
  # A /usr install against the system's OpenSSL is found by the loader's
  # own search; distributions want no RUNPATH there.
  if(NOT VORN_OPENSSL_BUNDLED AND CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    return()
  endif()
  vorn_relative_dir(rel "${dir}" "${CMAKE_INSTALL_LIBDIR}")
  set(rpath "$ORIGIN/${rel}")
  if(VORN_OPENSSL_BUNDLED)
    vorn_relative_dir(orel "${dir}" "${VORN_OPENSSL_PRIVATE_DIR}")
    list(APPEND rpath "$ORIGIN/${orel}")
  endif()
  string(REPLACE "/./" "/" rpath "${rpath}")
  string(REGEX REPLACE "/\\.(;|$)" "\\1" rpath "${rpath}")
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}")
endfunction()
