# The part of the MinGW-w64 toolchain files that both architectures share;
# RX_MINGW_PREFIX names the compiler's target triple.
set(CMAKE_C_COMPILER ${RX_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${RX_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${RX_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${RX_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${RX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The programs are terminal-server aware: no compatibility shims on a
# Remote Desktop server. A link option rather than an _INIT flag, so that
# an existing build folder gets it too.
add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:LINKER:--tsaware>")
