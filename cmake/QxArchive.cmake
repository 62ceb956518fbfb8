# Run by cpack (CPACK_EXTERNAL_PACKAGE_SCRIPT) once the files are staged: packs the staging
# folder into <package file name>.<suffix> under a top folder of the same name, with
# qx_archive.py, whose archives do not depend on who packs them, when or where.
if(NOT CPACK_QX_PYTHON)
    message(FATAL_ERROR "Packing needs python3 (apt-get install python3)")
endif()
set(archive ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.${CPACK_QX_RELEASE_SUFFIX})
execute_process(COMMAND ${CPACK_QX_PYTHON} ${CPACK_QX_ARCHIVER} ${CPACK_TEMPORARY_DIRECTORY}
                        ${CPACK_PACKAGE_FILE_NAME} ${archive}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "qx_archive.py could not pack ${archive}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${archive})
