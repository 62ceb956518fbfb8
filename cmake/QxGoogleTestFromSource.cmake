# Debian's GoogleTest libraries are built for Linux; a cross build compiles GoogleTest from
# the sources Debian ships (package googletest), with this build's compiler and flags. It
# provides the same targets as find_package(GTest): GTest::gtest, GTest::gtest_main,
# GTest::gmock and GTest::gmock_main.
set(QX_GOOGLETEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest sources, compiled in for cross builds")
if(NOT EXISTS ${QX_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${QX_GOOGLETEST_SOURCE_DIR} "
                        "(apt-get install googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QX_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
