# qx_embed_description_windows(<target> <description file>)
#
# Windows side of qx_add_module: the description document becomes the resource of type
# "GMPXML", id 1, language 1033 of the module, compiled by windres from an .rc file.
# Hosts read it with the module mapped as data, so none of the module's code runs for it.
include_guard(GLOBAL)
enable_language(RC)

function(qx_embed_description_windows target description)
    get_filename_component(QX_DESCRIPTION_FILE ${description} ABSOLUTE)
    set(rc_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_description.rc)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/module_description.rc.in ${rc_file} @ONLY)
    # windres does not report the file it embeds as a dependency.
    set_source_files_properties(${rc_file} PROPERTIES OBJECT_DEPENDS ${QX_DESCRIPTION_FILE})
    target_sources(${target} PRIVATE ${rc_file})
endfunction()
