# Reruns the AArch64 Keccak generator into a fresh directory and fails when
# its output differs from the checked-in assembly (a hand edit of the .S, or
# a generator change whose output was not checked in).
#   cmake -DPYTHON=<python3> -DGEN=<gen_keccak_aarch64.py> -DCHECKED_IN=<.S>
#         -DWORK=<scratch dir> -P keccak_generator_check.cmake
foreach(v PYTHON GEN CHECKED_IN WORK)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "${v} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
get_filename_component(gen_dir "${GEN}" DIRECTORY)
execute_process(
  COMMAND "${PYTHON}" "${GEN}"
  WORKING_DIRECTORY "${gen_dir}"
  OUTPUT_FILE "${WORK}/keccak_f1600_aarch64.S"
  ERROR_VARIABLE err
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the generator failed (${rc}): ${err}")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/keccak_f1600_aarch64.S" "${CHECKED_IN}"
  RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "${CHECKED_IN} is not what ${GEN} writes now "
                      "(diff against ${WORK}/keccak_f1600_aarch64.S); rerun the generator")
endif()
file(REMOVE_RECURSE "${WORK}")
