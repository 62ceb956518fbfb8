# cmake -DSOURCE_DIR=<project> -DWORK_DIR=<dir> -DPLATFORM=linux|windows -DGENERATOR=<name>
#       -DQXHOST=<qxhost> [-DINSTALL_FROM=<build dir>] [-DDOCUMENTS_DIR=<dir>]
#       [-DCONFIGURE_ARGUMENTS=<arguments>] <platform's tools> -P BuildExample.cmake
#
# Builds one project as its user would and checks every module it makes. With INSTALL_FROM,
# the framework package is first installed from that build into WORK_DIR/prefix, and the
# project finds it there: natively through CMAKE_PREFIX_PATH, for Windows through the
# package's own toolchain file. Each module must pass qxhost validate, export MP_GetFactory
# alone and carry, byte for byte, one of the description documents in DOCUMENTS_DIR
# (SOURCE_DIR unless given).
#   linux:   CXX_COMPILER, C_COMPILER, NM, OBJCOPY, OBJDUMP, CHECK_EXPORTS, CHECK_SECTION
#   windows: WINE_RUN, WINE_PREFIX, PYTHON, PE_CHECKER, OBJDUMP, WRESTOOL
function(fail)
    string(JOIN "" reason ${ARGN})
    message(FATAL_ERROR "${reason}")
endfunction()

# Runs a command, shows its output, and fails with the step's name unless it succeeds.
function(run step)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    message(STATUS "${step}:\n${output}")
    if(NOT status EQUAL 0)
        fail("${step} failed (${status})")
    endif()
    set(run_output "${output}" PARENT_SCOPE)
endfunction()

# The echo sleeps once its input has stopped and its tail rung out (sleepAfterInputsStop),
# and validate's wakes check saw it asleep and waking when the input streamed again.
function(check_echo_slept name)
    if(name STREQUAL "Echo.qxd" AND NOT run_output MATCHES "PASS  wakes +\"QX Echo\" slept on")
        fail("validate did not see the echo sleep and wake:\n${run_output}")
    endif()
endfunction()

foreach(var SOURCE_DIR WORK_DIR PLATFORM GENERATOR QXHOST)
    if(NOT DEFINED ${var})
        fail("BuildExample: ${var} not given")
    endif()
endforeach()
if(NOT DEFINED DOCUMENTS_DIR)
    set(DOCUMENTS_DIR ${SOURCE_DIR})
endif()

file(REMOVE_RECURSE ${WORK_DIR})
set(build_dir ${WORK_DIR}/build)
set(prefix ${WORK_DIR}/prefix)
separate_arguments(configure UNIX_COMMAND "${CONFIGURE_ARGUMENTS}")
if(DEFINED INSTALL_FROM)
    run("installing the framework package" ${CMAKE_COMMAND} --install ${INSTALL_FROM}
        --prefix ${prefix})
endif()
if(PLATFORM STREQUAL "windows")
    if(DEFINED INSTALL_FROM)
        list(APPEND configure --toolchain ${prefix}/share/QxSdk/cmake/mingw-w64-x86_64.cmake)
    endif()
else()
    list(APPEND configure -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_C_COMPILER=${C_COMPILER})
    if(DEFINED INSTALL_FROM)
        list(APPEND configure -DCMAKE_PREFIX_PATH=${prefix})
    endif()
endif()
# No build type: the package makes it Release, as the build text below shows.
run("configuring ${SOURCE_DIR}" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build_dir}
    -G ${GENERATOR} --no-warn-unused-cli ${configure})
run("building ${SOURCE_DIR}" ${CMAKE_COMMAND} --build ${build_dir})

file(GLOB_RECURSE modules ${build_dir}/*.qxd)
list(FILTER modules EXCLUDE REGEX "/CMakeFiles/")
if(NOT modules)
    fail("${SOURCE_DIR} built no module (*.qxd)")
endif()
file(GLOB_RECURSE documents ${DOCUMENTS_DIR}/*.xml)

# The description document whose bytes the module carries, found among the project's own.
function(find_document module payload out)
    file(SHA256 ${payload} carried)
    foreach(document IN LISTS documents)
        file(SHA256 ${document} hash)
        if(hash STREQUAL carried)
            set(${out} ${document} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    fail("the description that ${module} carries is none of the documents in ${DOCUMENTS_DIR}")
endfunction()

# The build text qx_add_module gives a project's module: its project, the compiler and the
# build type, never the framework's own.
function(check_build_text name info)
    if(NOT info MATCHES "build: revision [0-9]+, \".+ [(](GNU|Clang) [0-9][^,]*, Release[)]\"")
        fail("${name} does not report its project, compiler and Release build:\n${info}")
    endif()
endfunction()

foreach(module IN LISTS modules)
    get_filename_component(name ${module} NAME)
    set(payload ${WORK_DIR}/${name}.GMPXML)
    if(PLATFORM STREQUAL "windows")
        set(info_command ${WINE_RUN} ${WINE_PREFIX} ${QXHOST} info ${module})
    else()
        set(info_command ${QXHOST} info ${module})
    endif()
    execute_process(COMMAND ${info_command} OUTPUT_VARIABLE info ERROR_VARIABLE info)
    check_build_text(${name} "${info}")
    # The subproject's module with a BUILD_TEXT of its own, quotes and backslash included.
    string(FIND "${info}" "build: revision 30800, \"Gain \"own\" \\ text (GNU 1, Release)\"" own)
    if(name STREQUAL "GainOwnText.qxd" AND own EQUAL -1)
        fail("GainOwnText.qxd does not report the BUILD_TEXT it was given:\n${info}")
    endif()
    if(PLATFORM STREQUAL "windows")
        run("qxhost validate ${name}" ${WINE_RUN} ${WINE_PREFIX} ${QXHOST} validate ${module})
        check_echo_slept(${name})
        run("extracting the description of ${name}" ${WRESTOOL} --extract --raw --type=GMPXML
            --name=1 --language=1033 --output=${payload} ${module})
        find_document(${module} ${payload} document)
        run("checking the file of ${name}" ${PYTHON} ${PE_CHECKER} --objdump ${OBJDUMP}
            --wrestool ${WRESTOOL} ${module} ${document})
    else()
        run("qxhost validate ${name}" ${QXHOST} validate ${module})
        check_echo_slept(${name})
        run("checking the exports of ${name}" ${CMAKE_COMMAND} -DMODULE=${module} -DNM=${NM}
            -P ${CHECK_EXPORTS})
        execute_process(COMMAND ${OBJCOPY} --dump-section GMPXML=${payload} ${module}
                                ${WORK_DIR}/${name}.copy RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            fail("${module} has no GMPXML section")
        endif()
        find_document(${module} ${payload} document)
        run("checking the description section of ${name}" ${CMAKE_COMMAND} -DMODULE=${module}
            -DEXPECTED=${document} -DOBJCOPY=${OBJCOPY} -DOBJDUMP=${OBJDUMP}
            -DWORK_DIR=${WORK_DIR}/section -P ${CHECK_SECTION})
    endif()
endforeach()
list(LENGTH modules count)
message(STATUS "${SOURCE_DIR}: ${count} module(s) built and checked")
