# Writes objdump's listing of a module's headers and export table to a file:
#   cmake -DOBJDUMP=<objdump> -DMODULE=<dll> -DLISTING=<text file> -P ListExports.cmake
execute_process(COMMAND "${OBJDUMP}" -p "${MODULE}"
    OUTPUT_FILE "${LISTING}.part"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE "${LISTING}.part")
    message(FATAL_ERROR "${OBJDUMP} -p failed on ${MODULE}: ${result}")
endif()
file(RENAME "${LISTING}.part" "${LISTING}")
