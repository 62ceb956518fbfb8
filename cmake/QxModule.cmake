# qx_add_module(<target> [BARE] OUTPUT_NAME <name> DESCRIPTION <xml> SOURCES <...>
#               [LIBRARIES <...>])
#
# Builds a plugin module: a shared library named <name>.qxd (no prefix) that exports
# MP_GetFactory and nothing else, carrying the description document byte for byte, on Linux
# as the ELF section GMPXML (not loaded at run time), on Windows as the resource GMPXML/1/1033.
# A BARE module is built on no framework: its sources bring their own MP_GetFactory.
set(QX_SDK_DIR ${CMAKE_CURRENT_LIST_DIR}/../sdk)

function(qx_add_module target)
    cmake_parse_arguments(ARG "BARE" "OUTPUT_NAME;DESCRIPTION" "SOURCES;LIBRARIES" ${ARGN})
    if(ARG_BARE)
        add_library(${target} MODULE ${ARG_SOURCES})
        target_link_libraries(${target} PRIVATE qx_warnings ${ARG_LIBRARIES})
    else()
        add_library(${target} MODULE ${ARG_SOURCES} ${QX_SDK_DIR}/MpExport.cpp)
        target_link_libraries(${target} PRIVATE qx_sdk qx_warnings ${ARG_LIBRARIES})
    endif()
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".qxd"
                                               OUTPUT_NAME ${ARG_OUTPUT_NAME})
    get_filename_component(description ${ARG_DESCRIPTION} ABSOLUTE)
    set(QX_DESCRIPTION_FILE ${description})
    if(WIN32)
        qx_embed_description_windows(${target} ${description})
    else()
        set(section_source ${CMAKE_CURRENT_BINARY_DIR}/${target}_description.S)
        configure_file(${QX_SDK_DIR}/../cmake/description_section.S.in ${section_source} @ONLY)
        set_source_files_properties(${section_source} PROPERTIES OBJECT_DEPENDS ${description})
        target_sources(${target} PRIVATE ${section_source})
        target_link_options(${target} PRIVATE
            -Wl,--version-script=${QX_SDK_DIR}/../cmake/module_exports.map -Wl,--no-undefined)
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
                     ${QX_SDK_DIR}/../cmake/module_exports.map)
    endif()
endfunction()

# Filled in by the Windows build: a GMPXML resource made by windres from an .rc file.
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/QxWindowsResource.cmake)
endif()
if(NOT COMMAND qx_embed_description_windows)
    function(qx_embed_description_windows target description)
        message(FATAL_ERROR "No Windows resource embedding for ${target}")
    endfunction()
endif()
