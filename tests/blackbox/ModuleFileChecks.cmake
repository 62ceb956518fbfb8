# Checks of the module file itself: the description section and the dynamic symbol table.
# Each check is also run on a module that breaks its rule, and must reject it for that
# reason.
set(qx_check_description ${CMAKE_CURRENT_SOURCE_DIR}/CheckDescriptionSection.cmake)
set(qx_check_exports ${CMAKE_CURRENT_SOURCE_DIR}/CheckExports.cmake)
set(qx_description ${PROJECT_SOURCE_DIR}/modules/nanfall/Diagnostic.xml)
set(qx_broken_dir ${CMAKE_CURRENT_BINARY_DIR}/broken)

function(qx_add_description_check name module)
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -DMODULE=${module} -DEXPECTED=${qx_description}
                     -DOBJCOPY=${CMAKE_OBJCOPY} -DOBJDUMP=${CMAKE_OBJDUMP}
                     -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/dumps/${name}
                     -P ${qx_check_description})
endfunction()

function(qx_add_exports_check name module)
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -DMODULE=${module} -DNM=${CMAKE_NM}
                     -P ${qx_check_exports})
endfunction()

qx_add_description_check(module_description_section $<TARGET_FILE:nanfall_module>)
qx_add_exports_check(module_exports_only_entry $<TARGET_FILE:nanfall_module>)

# Copies of the real module with the section altered: the document with LF line ends, no
# section at all, and the section marked to be loaded.
set(qx_lf_description ${qx_broken_dir}/Diagnostic-lf.xml)
set(qx_module_lf ${qx_broken_dir}/Diagnostic-lf.qxd)
set(qx_module_unsectioned ${qx_broken_dir}/Diagnostic-unsectioned.qxd)
set(qx_module_loaded ${qx_broken_dir}/Diagnostic-loaded.qxd)
add_custom_command(
    OUTPUT ${qx_lf_description} ${qx_module_lf} ${qx_module_unsectioned} ${qx_module_loaded}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${qx_broken_dir}
    COMMAND ${CMAKE_COMMAND} -DIN=${qx_description} -DOUT=${qx_lf_description}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/ToLfLineEnds.cmake
    COMMAND ${CMAKE_OBJCOPY} --update-section GMPXML=${qx_lf_description}
            $<TARGET_FILE:nanfall_module> ${qx_module_lf}
    COMMAND ${CMAKE_OBJCOPY} --remove-section GMPXML $<TARGET_FILE:nanfall_module>
            ${qx_module_unsectioned}
    COMMAND ${CMAKE_OBJCOPY} --set-section-flags GMPXML=contents,alloc,load,readonly,data
            $<TARGET_FILE:nanfall_module> ${qx_module_loaded}
    DEPENDS nanfall_module ${qx_description} ${CMAKE_CURRENT_SOURCE_DIR}/ToLfLineEnds.cmake
    COMMENT "Altering copies of Diagnostic.qxd for the module file checks"
    VERBATIM)
add_custom_target(qx_blackbox_broken_modules ALL
                  DEPENDS ${qx_module_lf} ${qx_module_unsectioned} ${qx_module_loaded})

add_library(qx_blackbox_stray_export MODULE StrayExport.c)
set_target_properties(qx_blackbox_stray_export PROPERTIES PREFIX "" SUFFIX ".qxd")

qx_add_description_check(module_description_check_rejects_lf_line_ends ${qx_module_lf})
qx_add_description_check(module_description_check_rejects_missing_section
                         ${qx_module_unsectioned})
qx_add_description_check(module_description_check_rejects_loaded_section ${qx_module_loaded})
qx_add_exports_check(module_exports_check_rejects_stray_export
                     $<TARGET_FILE:qx_blackbox_stray_export>)
set_tests_properties(module_description_check_rejects_lf_line_ends PROPERTIES
                     PASS_REGULAR_EXPRESSION "GMPXML of .* differs from")
set_tests_properties(module_description_check_rejects_missing_section PROPERTIES
                     PASS_REGULAR_EXPRESSION "no GMPXML section could be dumped")
set_tests_properties(module_description_check_rejects_loaded_section PROPERTIES
                     PASS_REGULAR_EXPRESSION "GMPXML of .* is loaded at run time")
set_tests_properties(module_exports_check_rejects_stray_export PROPERTIES
                     PASS_REGULAR_EXPRESSION "nothing else; it defines: MP_GetFactory, qx_stray_export")
