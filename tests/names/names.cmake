# Reads an image, probes and exports a PSD file, each named in letters outside
# ASCII; output names stay ASCII (the replacing output file is another matter).
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(name "bü名")
file(WRITE "${WORK}/${name}.ppm" "P3\n2 1\n255\n10 20 30 200 100 50\n")

function(run expect_output)
  execute_process(COMMAND ${EMULATOR} ${TOOL} ${ARGN} WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
  message("psdtool ${ARGN}: exit ${status}\n${output}${error}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "psdtool failed")
  endif()
  if(expect_output AND NOT output MATCHES "${expect_output}")
    message(FATAL_ERROR "the output does not say ${expect_output}")
  endif()
endfunction()

run("" create plain.psd "${name}.ppm")
file(RENAME "${WORK}/plain.psd" "${WORK}/${name}.psd")
run("2 x 1" info "${name}.psd")
run("" export "${name}.psd" plain.ppm)
if(NOT EXISTS "${WORK}/plain.ppm")
  message(FATAL_ERROR "no exported image")
endif()
