# cmake -DMODULE=<module> -DNM=<nm> -P CheckExports.cmake
#
# Fails unless the module's dynamic symbol table defines MP_GetFactory, as code, and nothing
# else.
# Says why on one unwrapped line, which the tests of this check match, then fails.
function(check_failed)
    string(JOIN "" reason ${ARGN})
    message(NOTICE "check failed: ${reason}")
    message(FATAL_ERROR "check failed")
endfunction()

foreach(var MODULE NM)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "CheckExports: ${var} not given")
    endif()
endforeach()

execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    check_failed("nm -D --defined-only ${MODULE} failed: ${errors}")
endif()

set(names "")
set(entry_type "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
        list(APPEND names "${CMAKE_MATCH_2}")
        if(CMAKE_MATCH_2 STREQUAL "MP_GetFactory")
            set(entry_type "${CMAKE_MATCH_1}")
        endif()
    endif()
endforeach()

if(NOT names STREQUAL "MP_GetFactory")
    list(JOIN names ", " shown)
    check_failed("${MODULE} must define MP_GetFactory and nothing else; it defines: "
                        "${shown}")
endif()
if(NOT entry_type STREQUAL "T")
    check_failed("MP_GetFactory of ${MODULE} is not a global function (${entry_type})")
endif()
message(STATUS "${MODULE} defines MP_GetFactory and nothing else")
