# The release archive of the module: Diagnostic.qxd and qxhost side by side with the README,
# the LICENSE and a SHA256SUMS of the four, packed by CPack as
# Diagnostic-<version>-windows-x64.zip or Diagnostic-<version>-linux-<processor>.tar.gz.
# The same CPack configuration packs the framework package, QxSdk-<version>.tar.gz, from the
# framework's own install rules (cmake/QxPackages.cmake picks which one; scripts/pack runs it).
#
# The module's files belong to the component "diagnostic" and are left out of a plain
# `cmake --install`, which installs the framework alone.
if(NOT TARGET qxhost OR NOT TARGET nanfall_module)
    return()
endif()

set(QX_RELEASE_COMPONENT diagnostic)
install(TARGETS nanfall_module qxhost DESTINATION . COMPONENT ${QX_RELEASE_COMPONENT}
        EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION . COMPONENT ${QX_RELEASE_COMPONENT} EXCLUDE_FROM_ALL)
# The sums are taken of the files as they were installed, in the folder they were installed to.
install(CODE "
    set(qx_release_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(qx_sums \"\")
    foreach(name $<TARGET_FILE_NAME:nanfall_module> $<TARGET_FILE_NAME:qxhost> README.md LICENSE)
        file(SHA256 \"\${qx_release_dir}/\${name}\" sum)
        string(APPEND qx_sums \"\${sum}  \${name}\\n\")
    endforeach()
    file(WRITE \"\${qx_release_dir}/SHA256SUMS\" \"\${qx_sums}\")
    " COMPONENT ${QX_RELEASE_COMPONENT} EXCLUDE_FROM_ALL)

if(WIN32)
    set(QX_RELEASE_PLATFORM windows-x64)
    set(QX_RELEASE_SUFFIX zip)
else()
    set(QX_RELEASE_PLATFORM linux-${CMAKE_SYSTEM_PROCESSOR})
    set(QX_RELEASE_SUFFIX tar.gz)
endif()
find_program(QX_PYTHON NAMES python3)

set(CPACK_PACKAGE_NAME Diagnostic)
set(CPACK_PACKAGE_VENDOR "the Diagnostic.qxd authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_SOURCE_GENERATOR "")
# CPack installs the files into a staging folder; cmake/QxArchive.cmake packs them, since
# CPack's own archives record who packed them, file access times and the folder's order.
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QxArchive.cmake)
# Read by cpack itself: QX_PACKAGE (diagnostic or sdk, given with -D) picks the archive.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/QxPackages.cmake)
set(CPACK_QX_BUILD_DIR ${PROJECT_BINARY_DIR})
set(CPACK_QX_PROJECT ${PROJECT_NAME})
set(CPACK_QX_RELEASE_PLATFORM ${QX_RELEASE_PLATFORM})
set(CPACK_QX_RELEASE_SUFFIX ${QX_RELEASE_SUFFIX})
set(CPACK_QX_RELEASE_COMPONENT ${QX_RELEASE_COMPONENT})
set(CPACK_QX_ARCHIVER ${CMAKE_CURRENT_LIST_DIR}/qx_archive.py)
set(CPACK_QX_PYTHON ${QX_PYTHON})
include(CPack)
