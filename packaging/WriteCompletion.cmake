# Writes one shell's completion script of vyn-convert into a file, by running the built program:
# cmake -DPROGRAM=... -DSHELL_NAME=bash|zsh|fish -DOUTPUT=... -P WriteCompletion.cmake
execute_process(COMMAND ${PROGRAM} --completion=${SHELL_NAME} OUTPUT_FILE ${OUTPUT}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "${PROGRAM} --completion=${SHELL_NAME} failed: ${result}")
endif()
