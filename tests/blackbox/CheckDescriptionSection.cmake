# cmake -DMODULE=<module> -DEXPECTED=<document> -DOBJCOPY=<objcopy> -DOBJDUMP=<objdump>
#       -DWORK_DIR=<dir> -P CheckDescriptionSection.cmake
#
# Fails unless the module's GMPXML section holds exactly the bytes of the document and is not
# loaded into memory at run time.
# Says why on one unwrapped line, which the tests of this check match, then fails.
function(check_failed)
    string(JOIN "" reason ${ARGN})
    message(NOTICE "check failed: ${reason}")
    message(FATAL_ERROR "check failed")
endfunction()

foreach(var MODULE EXPECTED OBJCOPY OBJDUMP WORK_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "CheckDescriptionSection: ${var} not given")
    endif()
endforeach()

file(MAKE_DIRECTORY ${WORK_DIR})
get_filename_component(name ${MODULE} NAME)
set(dumped ${WORK_DIR}/${name}.GMPXML)
file(REMOVE ${dumped})
# objcopy rewrites its input when given no output file; the copy keeps the module untouched.
execute_process(COMMAND ${OBJCOPY} --dump-section GMPXML=${dumped} ${MODULE}
                        ${WORK_DIR}/${name}.copy
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT EXISTS ${dumped})
    check_failed("no GMPXML section could be dumped from ${MODULE}: ${errors}")
endif()

file(SIZE ${dumped} dumped_size)
file(SIZE ${EXPECTED} expected_size)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${dumped} ${EXPECTED}
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
    check_failed("GMPXML of ${MODULE} (${dumped_size} bytes) differs from "
                        "${EXPECTED} (${expected_size} bytes)")
endif()

# objdump -h prints each section's flags on the line after its name.
execute_process(COMMAND ${OBJDUMP} -h ${MODULE} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    check_failed("objdump -h ${MODULE} failed")
endif()
if(NOT headers MATCHES " GMPXML [^\n]*\n([^\n]*)")
    check_failed("no GMPXML section header in ${MODULE}")
endif()
set(flags "${CMAKE_MATCH_1}")
if(flags MATCHES "ALLOC|LOAD")
    check_failed("GMPXML of ${MODULE} is loaded at run time:${flags}")
endif()
message(STATUS "GMPXML of ${MODULE}: ${dumped_size} bytes, identical to ${EXPECTED}, not loaded")
