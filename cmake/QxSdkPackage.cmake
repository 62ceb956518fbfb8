# The framework as an installable package, `cmake --install <build> --prefix <prefix>`:
#
#   include/qxsdk/                      the contract (qx/) and framework headers
#   lib/libqx_sdk.a                     the framework, Linux build
#   lib/x86_64-w64-mingw32/libqx_sdk.a  the framework, Windows build (mingw-w64)
#   share/QxSdk/cmake/                  QxSdkConfig.cmake, its version file, the targets of
#                                       each installed platform, qx_add_module and its
#                                       templates, the mingw-w64 toolchain file
#   share/QxSdk/sdk/MpExport.cpp        the MP_GetFactory that qx_add_module compiles in
#   share/doc/QxSdk/LICENSE             the licence
#   bin/qxhost, bin/Diagnostic.qxd      the host tool and the module its challenge takes its
#                                       special values from, Linux build (with the tool)
#   bin/x86_64-w64-mingw32/             the same, Windows build: qxhost.exe, Diagnostic.qxd
#
# The headers and the CMake files are the same from every build, so installing a Linux and a
# Windows build into one prefix gives one package for both.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(qx_sdk_share_dir ${CMAKE_INSTALL_DATADIR}/QxSdk)
set(qx_sdk_cmake_dir ${qx_sdk_share_dir}/cmake)
if(WIN32)
    set(qx_sdk_platform windows)
    set(qx_sdk_lib_dir ${CMAKE_INSTALL_LIBDIR}/x86_64-w64-mingw32)
    set(QX_SDK_BIN_DIR ${CMAKE_INSTALL_BINDIR}/x86_64-w64-mingw32)
else()
    set(qx_sdk_platform linux)
    set(qx_sdk_lib_dir ${CMAKE_INSTALL_LIBDIR})
    set(QX_SDK_BIN_DIR ${CMAKE_INSTALL_BINDIR})
endif()

install(TARGETS qx_sdk EXPORT QxSdkTargets
        ARCHIVE DESTINATION ${qx_sdk_lib_dir} COMPONENT QxSdk
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qxsdk COMPONENT QxSdk)
install(EXPORT QxSdkTargets NAMESPACE QxSdk:: FILE QxSdkTargets-${qx_sdk_platform}.cmake
        DESTINATION ${qx_sdk_cmake_dir} COMPONENT QxSdk)
install(FILES ${PROJECT_SOURCE_DIR}/sdk/MpExport.cpp DESTINATION ${qx_sdk_share_dir}/sdk
        COMPONENT QxSdk)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/QxSdk
        COMPONENT QxSdk)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QxSdkConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/QxSdkConfig.cmake
                              INSTALL_DESTINATION ${qx_sdk_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QxSdkConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
            ${PROJECT_BINARY_DIR}/QxSdkConfig.cmake
            ${PROJECT_BINARY_DIR}/QxSdkConfigVersion.cmake
            ${CMAKE_CURRENT_LIST_DIR}/QxModule.cmake
            ${CMAKE_CURRENT_LIST_DIR}/QxWindowsResource.cmake
            ${CMAKE_CURRENT_LIST_DIR}/description_section.S.in
            ${CMAKE_CURRENT_LIST_DIR}/description_section.c.in
            ${CMAKE_CURRENT_LIST_DIR}/module_description.rc.in
            ${CMAKE_CURRENT_LIST_DIR}/module_exports.map
            ${CMAKE_CURRENT_LIST_DIR}/module_build_text.cpp.in
            ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake
        DESTINATION ${qx_sdk_cmake_dir} COMPONENT QxSdk)
