# qx_add_module(<target> [BARE] [OUTPUT_NAME <name>] DESCRIPTION <document>
#               SOURCES <source>... [LIBRARIES <library>...]
#               [BUILD_TEXT <text> | FRAMEWORK_BUILD_TEXT] [SANITIZE <sanitizer>...])
#
# Builds a plugin module: a shared library named <name>.qxd (no prefix; <name> is <target>
# unless given) that exports MP_GetFactory and nothing else, carrying the description
# document byte for byte, on Linux as the ELF section GMPXML (not loaded at run time), on
# Windows as the resource GMPXML/1/1033. The module links the framework (QxSdk::framework)
# and compiles in the framework's MP_GetFactory. A BARE module is built on no framework: its
# sources bring their own MP_GetFactory. A relative DESCRIPTION is taken from the calling
# directory. LIBRARIES are linked privately.
#
# The build text the factory reports is "<project> <version> (<compiler> <version>, <build
# type>)" of the calling project, e.g. "QxEcho 1.2.0 (GNU 12.2.0, Release)", or BUILD_TEXT
# when given; FRAMEWORK_BUILD_TEXT keeps the framework's own, "MS Compiler V1938 (Release)".
#
# SANITIZE address and/or undefined (Linux only; mingw-w64 has neither) builds the module's
# own sources with that sanitizer and links its runtime, so that a fault in the plugin is
# reported with its source line. Such a module needs a host that carries the same runtime:
# the qxhost of this repository's asan preset (see the guide).
#
# This file works from its own folder, wherever it is included from and wherever the
# function is called: in this repository (cmake/, beside sdk/) and in an installed package
# (share/QxSdk/cmake/, beside share/QxSdk/sdk/).
include_guard(GLOBAL)

function(qx_add_module target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "BARE;FRAMEWORK_BUILD_TEXT"
                          "OUTPUT_NAME;DESCRIPTION;BUILD_TEXT" "SOURCES;LIBRARIES;SANITIZE")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "qx_add_module(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT ARG_DESCRIPTION OR NOT ARG_SOURCES)
        message(FATAL_ERROR "qx_add_module(${target}) needs DESCRIPTION <document> and SOURCES")
    endif()
    if(NOT ARG_OUTPUT_NAME)
        set(ARG_OUTPUT_NAME ${target})
    endif()
    get_filename_component(description ${ARG_DESCRIPTION} ABSOLUTE)
    if(NOT EXISTS ${description})
        message(FATAL_ERROR "qx_add_module(${target}): no description document ${description}")
    endif()
    set(cmake_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})

    if(ARG_BUILD_TEXT AND ARG_FRAMEWORK_BUILD_TEXT)
        message(FATAL_ERROR "qx_add_module(${target}): BUILD_TEXT or FRAMEWORK_BUILD_TEXT, not both")
    endif()

    if(ARG_BARE)
        add_library(${target} MODULE ${ARG_SOURCES})
    else()
        add_library(${target} MODULE ${ARG_SOURCES} ${cmake_dir}/../sdk/MpExport.cpp)
        target_link_libraries(${target} PRIVATE QxSdk::framework)
        if(NOT ARG_FRAMEWORK_BUILD_TEXT)
            _qx_module_build_text(${target} "${ARG_BUILD_TEXT}" ${cmake_dir})
        endif()
    endif()
    if(ARG_SANITIZE)
        _qx_sanitize_module(${target} "${ARG_SANITIZE}")
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES})
    # This repository's own modules get its warning flags; a module of another project
    # keeps that project's own.
    cmake_path(GET cmake_dir PARENT_PATH own_tree)
    cmake_path(IS_PREFIX own_tree ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE inside_own_tree)
    if(TARGET qx_warnings AND inside_own_tree)
        target_link_libraries(${target} PRIVATE qx_warnings)
    endif()
    # Nothing of the module is visible from outside but MP_GetFactory.
    set_target_properties(${target} PROPERTIES
        PREFIX "" SUFFIX ".qxd" OUTPUT_NAME ${ARG_OUTPUT_NAME}
        C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

    if(WIN32)
        qx_embed_description_windows(${target} ${description})
    else()
        _qx_embed_description_elf(${target} ${description} ${cmake_dir})
        target_link_options(${target} PRIVATE
            -Wl,--version-script=${cmake_dir}/module_exports.map -Wl,--no-undefined)
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
                     ${cmake_dir}/module_exports.map)
    endif()
endfunction()

# The module's own definition of moduleBuildText, holding text, or the calling project's name
# and version and the compiler when text is empty.
function(_qx_module_build_text target text cmake_dir)
    if(text STREQUAL "")
        set(text "${PROJECT_NAME}")
        if(PROJECT_VERSION)
            string(APPEND text " ${PROJECT_VERSION}")
        endif()
        set(build_type "${CMAKE_BUILD_TYPE}")
        if(build_type STREQUAL "")
            set(build_type "no build type")
        endif()
        string(APPEND text " (${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}, ${build_type})")
    endif()
    # The text inside a C++ UTF-16 string literal.
    string(REPLACE "\\" "\\\\" literal "${text}")
    string(REPLACE "\"" "\\\"" literal "${literal}")
    string(REPLACE "\n" "\\n" literal "${literal}")
    set(QX_BUILD_TEXT_LITERAL "${literal}")
    set(QX_MODULE_TARGET ${target})
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_build_text.cpp)
    configure_file(${cmake_dir}/module_build_text.cpp.in ${source} @ONLY)
    target_sources(${target} PRIVATE ${source})
endfunction()

# The module's sources built with the sanitizers named, and their runtimes linked.
function(_qx_sanitize_module target sanitizers)
    if(WIN32)
        message(FATAL_ERROR "qx_add_module(${target}): SANITIZE is for Linux; mingw-w64 has no "
                            "sanitizer runtimes")
    endif()
    foreach(sanitizer ${sanitizers})
        if(NOT sanitizer MATCHES "^(address|undefined)$")
            message(FATAL_ERROR "qx_add_module(${target}): SANITIZE takes address and undefined, "
                                "not ${sanitizer}")
        endif()
    endforeach()
    list(JOIN sanitizers "," joined)
    # A report names the source line, and the first undefined behaviour ends the run, so that
    # a host sees it as the fault it is. No vptr check: the host's interfaces are tables of
    # its own, without the module's type information, and calls into them are right.
    target_compile_options(${target} PRIVATE -fsanitize=${joined} -fno-sanitize=vptr
                                             -fno-omit-frame-pointer -g -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=${joined})
endfunction()

# The GMPXML section, from an assembler source where the calling directory assembles (as
# this repository's build does), else from a C++ (or C) source holding the same directives,
# which needs no language beyond the module's own.
function(_qx_embed_description_elf target description cmake_dir)
    if(CMAKE_ASM_COMPILE_OBJECT)
        set(QX_DESCRIPTION_FILE ${description})
        set(section_source ${CMAKE_CURRENT_BINARY_DIR}/${target}_description.S)
        configure_file(${cmake_dir}/description_section.S.in ${section_source} @ONLY)
    else()
        # The path as an assembler string inside a C string literal.
        string(REPLACE "\\" "\\\\\\\\" QX_DESCRIPTION_FILE_LITERAL ${description})
        string(REPLACE "\"" "\\\\\\\"" QX_DESCRIPTION_FILE_LITERAL
                       ${QX_DESCRIPTION_FILE_LITERAL})
        if(CMAKE_CXX_COMPILE_OBJECT)
            set(extension cpp)
        elseif(CMAKE_C_COMPILE_OBJECT)
            set(extension c)
        else()
            message(FATAL_ERROR "qx_add_module(${target}): the project enables neither C++ nor C")
        endif()
        set(section_source ${CMAKE_CURRENT_BINARY_DIR}/${target}_description.${extension})
        configure_file(${cmake_dir}/description_section.c.in ${section_source} @ONLY)
    endif()
    set_source_files_properties(${section_source} PROPERTIES OBJECT_DEPENDS ${description})
    target_sources(${target} PRIVATE ${section_source})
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
