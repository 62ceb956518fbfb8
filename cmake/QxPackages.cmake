# Read by cpack (CPACK_PROJECT_CONFIG_FILE): which of the two archives this run packs.
#   cpack -D QX_PACKAGE=diagnostic   the module, qxhost and their texts (Linux: stripped)
#   cpack -D QX_PACKAGE=sdk [-D "QX_SDK_BUILDS=<build folder>;<build folder>"]
#       the framework package (component QxSdk) installed from each of the build folders
#       (default: this one) into one prefix, with the archive's README, VERSION and example
#       from the first; scripts/pack names the Linux and Windows builds.
if(NOT DEFINED QX_PACKAGE)
    set(QX_PACKAGE diagnostic)
endif()

if(QX_PACKAGE STREQUAL "diagnostic")
    set(CPACK_PACKAGE_FILE_NAME
        "Diagnostic-${CPACK_PACKAGE_VERSION}-${CPACK_QX_RELEASE_PLATFORM}")
    set(CPACK_INSTALL_CMAKE_PROJECTS
        "${CPACK_QX_BUILD_DIR};${CPACK_QX_PROJECT};${CPACK_QX_RELEASE_COMPONENT};/")
    if(CPACK_QX_STRIP)
        set(CPACK_STRIP_FILES ON)
    endif()
elseif(QX_PACKAGE STREQUAL "sdk")
    set(CPACK_PACKAGE_FILE_NAME "QxSdk-${CPACK_PACKAGE_VERSION}")
    set(CPACK_QX_RELEASE_SUFFIX tar.gz)
    if(NOT DEFINED QX_SDK_BUILDS)
        set(QX_SDK_BUILDS ${CPACK_QX_BUILD_DIR})
    endif()
    set(CPACK_INSTALL_CMAKE_PROJECTS "")
    foreach(build IN LISTS QX_SDK_BUILDS)
        list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${build} ${CPACK_QX_PROJECT} QxSdk /)
    endforeach()
    # Its README, VERSION and example, from the first build.
    list(GET QX_SDK_BUILDS 0 qx_first_build)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${qx_first_build} ${CPACK_QX_PROJECT}
         ${CPACK_QX_SDK_RELEASE_COMPONENT} /)
else()
    message(FATAL_ERROR "QX_PACKAGE is diagnostic or sdk, not \"${QX_PACKAGE}\"")
endif()
