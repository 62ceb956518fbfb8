# Warning flags shared by every target of ours.
add_library(qx_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(qx_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                 -Wno-sign-conversion
                                                 $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
endif()
