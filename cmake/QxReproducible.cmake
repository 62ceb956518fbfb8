# The same sources give the same bytes wherever they are built: shipped (Release) objects name
# no build folder, and Windows binaries carry no link time.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    # The build folder comes last: it usually lies inside the source folder, and the last
    # matching map wins.
    add_compile_options(
        "$<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:C,CXX,ASM>>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>"
        "$<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:C,CXX,ASM>>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>")
endif()
if(MINGW)
    add_link_options(LINKER:--no-insert-timestamp)
endif()
