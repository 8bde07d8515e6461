# Cross build for 64-bit Windows with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64-win32). The C and C++ runtimes are linked statically,
# so the programs and libraries need nothing but system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RX_MINGW_PREFIX x86_64-w64-mingw32)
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

