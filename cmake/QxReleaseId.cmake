# What a build says about where it came from: the commit of the sources and whether they had
# changes that were not committed. qxhost --version prints it and every release archive carries
# it in its VERSION file. It is taken at every build, not only at configure time, so that a
# commit made after configuring shows; the files are rewritten only when the words change, so
# that an unchanged tree rebuilds nothing.
#
# Included from the project: defines the target qx_release_id, which writes
#   ${QX_RELEASE_ID_DIR}/BuildId.h     kBuildId, for qxhost
#   ${QX_RELEASE_ID_DIR}/build-id.txt  the same line, for the archives
# Run as a script (cmake -P) by that target, with SOURCE_DIR and OUTPUT_DIR.
#
# The line is one of:
#   built from commit <40 hex digits>
#   built from commit <40 hex digits> with changes that were not committed
#   built outside a git checkout (or from one git would not read): no commit recorded
if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.25)
    find_program(qx_git NAMES git)
    set(qx_id "built outside a git checkout (or from one git would not read): no commit recorded")
    if(qx_git)
        # No optional lock: a build must not hold up the git commands of whoever is working in
        # the checkout at the same time.
        set(ENV{GIT_OPTIONAL_LOCKS} 0)
        execute_process(COMMAND ${qx_git} -C ${SOURCE_DIR} rev-parse --verify -q HEAD
                        OUTPUT_VARIABLE qx_commit OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE qx_status ERROR_QUIET)
        if(qx_status EQUAL 0 AND qx_commit MATCHES "^[0-9a-f]+$")
            set(qx_id "built from commit ${qx_commit}")
            execute_process(COMMAND ${qx_git} -C ${SOURCE_DIR} status --porcelain
                                    --untracked-files=no
                            OUTPUT_VARIABLE qx_changes RESULT_VARIABLE qx_status ERROR_QUIET)
            if(NOT qx_status EQUAL 0 OR NOT qx_changes STREQUAL "")
                string(APPEND qx_id " with changes that were not committed")
            endif()
        endif()
    endif()
    string(CONCAT qx_header "#pragma once\n// Written at every build by cmake/QxReleaseId.cmake.\n\n"
           "namespace qxhost {\n\n" "inline constexpr const char* kBuildId = \"${qx_id}\";\n\n"
           "} // namespace qxhost\n")
    foreach(qx_file IN ITEMS BuildId.h build-id.txt)
        if(qx_file STREQUAL "BuildId.h")
            set(qx_text "${qx_header}")
        else()
            set(qx_text "${qx_id}\n")
        endif()
        set(qx_old "")
        if(EXISTS ${OUTPUT_DIR}/${qx_file})
            file(READ ${OUTPUT_DIR}/${qx_file} qx_old)
        endif()
        if(NOT qx_old STREQUAL qx_text)
            file(WRITE ${OUTPUT_DIR}/${qx_file} "${qx_text}")
        endif()
    endforeach()
    return()
endif()

# In the cache, so that the release rules of the top directory find it too.
set(QX_RELEASE_ID_DIR ${PROJECT_BINARY_DIR}/release-id CACHE INTERNAL "")
add_custom_target(qx_release_id
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT_DIR=${QX_RELEASE_ID_DIR}
            -P ${CMAKE_CURRENT_LIST_FILE}
    BYPRODUCTS ${QX_RELEASE_ID_DIR}/BuildId.h ${QX_RELEASE_ID_DIR}/build-id.txt
    COMMENT "" VERBATIM)
