# cmake -DSOURCE_DIR=<project> -DINSTALL_FROM=<build> -DWORK_DIR=<dir> -DGENERATOR=<name>
#       -DQXHOST=<qxhost with AddressSanitizer> -DCXX_COMPILER=<compiler>
#       -P CheckSanitizedModule.cmake
#
# Installs the framework package, builds the project's sanitised modules from it, and runs
# validate and challenge on it, with the sanitizer's reports written to files: both must fail,
# and a report must name a heap buffer overflow at the line of PlantedOverflow.cpp that makes it.
function(run step)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${step} failed (${status}):\n${output}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(asan_options "$ENV{ASAN_OPTIONS}")
run("installing the framework package" ${CMAKE_COMMAND} --install ${INSTALL_FROM}
    --prefix ${WORK_DIR}/prefix)
run("configuring ${SOURCE_DIR}" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build
    -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
run("building ${SOURCE_DIR}" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)

# The line of the planted fault, counted from the source.
file(READ ${SOURCE_DIR}/PlantedOverflow.cpp source)
string(FIND "${source}" "// the planted fault" at)
if(at EQUAL -1)
    message(FATAL_ERROR "the planted fault is not where this check looks for it")
endif()
string(SUBSTRING "${source}" 0 ${at} before)
string(REGEX MATCHALL "\n" newlines "${before}")
list(LENGTH newlines fault_line)
math(EXPR fault_line "${fault_line} + 1")

# Each check runs in a process of its own, which the tool shows only in short; the
# sanitizer's whole report, with the source line, goes to a file of each process's own.
foreach(command validate challenge)
    set(reports ${WORK_DIR}/reports-${command})
    file(MAKE_DIRECTORY ${reports})
    set(ENV{ASAN_OPTIONS} "${asan_options}:log_path=${reports}/asan")
    execute_process(COMMAND ${QXHOST} ${command} ${WORK_DIR}/build/PlantedOverflow.qxd
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    message(STATUS "qxhost ${command}:\n${output}")
    if(status EQUAL 0)
        message(FATAL_ERROR "qxhost ${command} passed a module that writes past its line")
    endif()
    file(GLOB written ${reports}/asan.*)
    set(found FALSE)
    foreach(report IN LISTS written)
        file(READ ${report} text)
        if(text MATCHES "heap-buffer-overflow" AND text MATCHES "PlantedOverflow.cpp:${fault_line}")
            set(found TRUE)
        endif()
    endforeach()
    if(NOT found)
        message(FATAL_ERROR "no report of qxhost ${command} names a heap buffer overflow at "
                            "PlantedOverflow.cpp:${fault_line} (reports: ${written})")
    endif()
endforeach()

# The corrected twin passes both, and leaves no report.
foreach(command validate challenge)
    set(reports ${WORK_DIR}/reports-fixed-${command})
    file(MAKE_DIRECTORY ${reports})
    set(ENV{ASAN_OPTIONS} "${asan_options}:log_path=${reports}/asan")
    execute_process(COMMAND ${QXHOST} ${command} ${WORK_DIR}/build/PlantedOverflowFixed.qxd
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    file(GLOB written ${reports}/asan.*)
    if(NOT status EQUAL 0 OR written)
        message(FATAL_ERROR "qxhost ${command} fails the corrected delay (${status}, reports: "
                            "${written}):\n${output}")
    endif()
endforeach()
