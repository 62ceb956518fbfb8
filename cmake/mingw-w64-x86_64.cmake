# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix,
# binutils-mingw-w64-x86-64). Executables built here run on Linux through wine; see
# tests/windows/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QX_MINGW_TRIPLE x86_64-w64-mingw32)

# The posix flavour is the one whose libstdc++ has std::thread and std::mutex; the win32
# flavour lacks them.
find_program(CMAKE_C_COMPILER NAMES ${QX_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QX_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QX_MINGW_TRIPLE}-windres REQUIRED)
find_program(QX_MINGW_OBJDUMP NAMES ${QX_MINGW_TRIPLE}-objdump REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${QX_MINGW_TRIPLE})
# Installed with the framework package (share/QxSdk/cmake/), the package's own prefix is a
# root too, so that find_package(QxSdk) finds the package this file came with.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/QxSdkConfig.cmake)
    get_filename_component(QX_SDK_PREFIX ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
    list(APPEND CMAKE_FIND_ROOT_PATH ${QX_SDK_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything we build must run on a Windows machine without a compiler runtime, so libgcc,
# libstdc++ and winpthread go into each binary; only DLLs that ship with Windows are imported.
# -static covers winpthread, which the posix libstdc++ pulls in.
set(QX_MINGW_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
# A DLL exports what is marked dllexport and nothing else: without this, a DLL with no
# dllexport symbol would export every global symbol.
set(QX_MINGW_DLL_EXPORTS "-Wl,--exclude-all-symbols")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${QX_MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${QX_MINGW_STATIC_RUNTIME} ${QX_MINGW_DLL_EXPORTS}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${QX_MINGW_STATIC_RUNTIME} ${QX_MINGW_DLL_EXPORTS}")
# The static runtime libraries carry debug sections; a release binary ships without them.
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_RELEASE_INIT "-s")
endforeach()

# Test executables (add_test, gtest_discover_tests) run through wine, with a prefix of
# their own inside the build directory (in this repository's build, not in the package).
get_filename_component(QX_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh
                       ABSOLUTE)
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR AND EXISTS ${QX_WINE_RUN})
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QX_WINE_RUN} ${CMAKE_BINARY_DIR}/wineprefix)
endif()
