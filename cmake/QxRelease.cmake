# The release archive of the module: Diagnostic.qxd and qxhost side by side with a README of
# their own for the people who unpack it, the LICENSE, the NOTICES of the runtime pieces built
# into the two programs, a VERSION naming the commit, and a SHA256SUMS of them all, packed by
# CPack as Diagnostic-<version>-windows-x64.zip or Diagnostic-<version>-linux-<processor>.tar.gz.
# The same CPack configuration packs the framework package, QxSdk-<version>.tar.gz, from the
# framework's own install rules, with a README, a VERSION and the gain example of its own
# (cmake/QxPackages.cmake picks which one; scripts/pack runs it). The framework's archive holds
# qxhost and Diagnostic.qxd as well, since the package installs them, so it carries the notices
# of both systems.
#
# The archives' files belong to the components "diagnostic" and "qx_sdk_release" and are left
# out of a plain `cmake --install`, which installs the framework alone.
if(NOT TARGET qxhost OR NOT TARGET nanfall_module)
    return()
endif()
include(GNUInstallDirs)

if(WIN32)
    set(QX_RELEASE_PLATFORM windows-x64)
    set(QX_RELEASE_SUFFIX zip)
    set(qx_release_system windows)
else()
    set(QX_RELEASE_PLATFORM linux-${CMAKE_SYSTEM_PROCESSOR})
    set(QX_RELEASE_SUFFIX tar.gz)
    set(qx_release_system linux)
endif()

set(QX_RELEASE_COMPONENT diagnostic)
set(QX_SDK_RELEASE_COMPONENT qx_sdk_release)
set(qx_release_sources ${CMAKE_CURRENT_LIST_DIR}/release)
set(qx_release_texts ${PROJECT_BINARY_DIR}/release)
set(QX_VERSION ${PROJECT_VERSION})
configure_file(${qx_release_sources}/README-${qx_release_system}.md ${qx_release_texts}/README.md
               @ONLY)
configure_file(${qx_release_sources}/README-sdk.md ${qx_release_texts}/sdk/README.md @ONLY)
# The notices: what is built into the binaries of each system an archive holds, then the GCC
# runtime exception that covers GCC's part of it on both. Written only when they change.
function(qx_write_notices output)
    set(qx_text "Notices for the files of this archive besides LICENSE\n")
    string(APPEND qx_text "=====================================================\n\n")
    foreach(qx_part IN LISTS ARGN)
        if(EXISTS ${qx_release_sources}/${qx_part})
            file(READ ${qx_release_sources}/${qx_part} qx_part_text)
            string(APPEND qx_text "${qx_part_text}")
            set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                         ${qx_release_sources}/${qx_part})
        else()
            string(APPEND qx_text "${qx_part}\n\n") # a heading
        endif()
    endforeach()
    file(READ ${qx_release_sources}/gcc-runtime-library-exception.txt qx_exception)
    string(APPEND qx_text "${qx_exception}")
    set(qx_old "")
    if(EXISTS ${output})
        file(READ ${output} qx_old)
    endif()
    if(NOT qx_old STREQUAL qx_text)
        file(WRITE ${output} "${qx_text}")
    endif()
endfunction()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${qx_release_sources}/gcc-runtime-library-exception.txt)
qx_write_notices(${qx_release_texts}/NOTICES.txt notices-${qx_release_system}.txt)
# The framework's archive holds the tool and the module of both systems in bin/.
qx_write_notices(${qx_release_texts}/sdk/NOTICES.txt
                 "In bin/, for Linux:" notices-linux.txt
                 "In bin/x86_64-w64-mingw32/, for Windows:" notices-windows.txt)

# VERSION: the name, the version and the system, then the line of cmake/QxReleaseId.cmake that
# the last build wrote.
function(qx_install_version_file name component)
    install(CODE "
        set(qx_id_file \"${QX_RELEASE_ID_DIR}/build-id.txt\")
        if(NOT EXISTS \"\${qx_id_file}\")
            message(FATAL_ERROR \"\${qx_id_file} is missing: build the project before packing\")
        endif()
        file(READ \"\${qx_id_file}\" qx_id)
        file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/VERSION\" \"${name}\\n\${qx_id}\")
        " COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()

install(TARGETS nanfall_module qxhost DESTINATION . COMPONENT ${QX_RELEASE_COMPONENT}
        EXCLUDE_FROM_ALL)
install(FILES ${qx_release_texts}/README.md ${qx_release_texts}/NOTICES.txt
              ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION . COMPONENT ${QX_RELEASE_COMPONENT} EXCLUDE_FROM_ALL)
qx_install_version_file("Diagnostic ${PROJECT_VERSION} ${QX_RELEASE_PLATFORM}"
                        ${QX_RELEASE_COMPONENT})
# The sums are taken of the files as they were installed, in the folder they were installed to.
install(CODE "
    set(qx_release_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(qx_sums \"\")
    foreach(name $<TARGET_FILE_NAME:nanfall_module> $<TARGET_FILE_NAME:qxhost> LICENSE NOTICES.txt
                 README.md VERSION)
        file(SHA256 \"\${qx_release_dir}/\${name}\" sum)
        string(APPEND qx_sums \"\${sum}  \${name}\\n\")
    endforeach()
    file(WRITE \"\${qx_release_dir}/SHA256SUMS\" \"\${qx_sums}\")
    " COMPONENT ${QX_RELEASE_COMPONENT} EXCLUDE_FROM_ALL)

# What the framework's archive holds besides the package itself.
install(FILES ${qx_release_texts}/sdk/README.md ${qx_release_texts}/sdk/NOTICES.txt DESTINATION .
        COMPONENT ${QX_SDK_RELEASE_COMPONENT} EXCLUDE_FROM_ALL)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/gain DESTINATION examples
        COMPONENT ${QX_SDK_RELEASE_COMPONENT} EXCLUDE_FROM_ALL)
qx_install_version_file("QxSdk ${PROJECT_VERSION}" ${QX_SDK_RELEASE_COMPONENT})
# The Linux programs the package installs in bin/ go stripped into the archive, as in the
# Diagnostic archive; this component is installed after the package itself.
if(NOT WIN32)
    install(CODE "
        foreach(qx_program qxhost $<TARGET_FILE_NAME:nanfall_module>)
            set(qx_path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${qx_program}\")
            if(EXISTS \"\${qx_path}\")
                execute_process(COMMAND \"${CMAKE_STRIP}\" \"\${qx_path}\" COMMAND_ERROR_IS_FATAL ANY)
            endif()
        endforeach()
        " COMPONENT ${QX_SDK_RELEASE_COMPONENT} EXCLUDE_FROM_ALL)
endif()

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
set(CPACK_QX_SDK_RELEASE_COMPONENT ${QX_SDK_RELEASE_COMPONENT})
# The Linux programs ship without their symbol tables; the Windows ones are linked without them,
# and are left as the linker wrote them.
if(NOT WIN32)
    set(CPACK_QX_STRIP ON)
endif()
set(CPACK_QX_ARCHIVER ${CMAKE_CURRENT_LIST_DIR}/qx_archive.py)
set(CPACK_QX_PYTHON ${QX_PYTHON})
include(CPack)
