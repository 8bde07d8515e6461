# Cross build for 32-bit Windows with MinGW-w64 (Debian's
# g++-mingw-w64-i686-win32). The C and C++ runtimes are linked statically,
# so the programs and libraries need nothing but system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(RX_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
