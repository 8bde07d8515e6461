# The usual hardening of optimised builds on Linux: stack protector,
# _FORTIFY_SOURCE, position independent executables, read-only relocations
# and immediate binding. A flag that the caller's flags already carry
# (Debian's build flags, which debhelper hands to CMake in CFLAGS and
# CXXFLAGS, CPPFLAGS included, and LDFLAGS) is not repeated. The sanitizer
# and fuzz builds, and Debug, go without.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

check_pie_supported()  # links the executables with -pie

set(rx_release_configs "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
string(TOUPPER "${CMAKE_BUILD_TYPE}" rx_build_type_upper)
set(rx_given_compile_flags "${CMAKE_CXX_FLAGS} ${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS_${rx_build_type_upper}}")
set(rx_given_link_flags "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}")

function(rx_harden_compile option pattern)
  if(rx_given_compile_flags MATCHES "${pattern}")
    return()
  endif()
  string(MAKE_C_IDENTIFIER "rx_has${option}" supported)
  check_cxx_compiler_flag("${option}" ${supported})
  if(${supported})
    add_compile_options("$<${rx_release_configs}:${option}>")
  endif()
endfunction()

rx_harden_compile(-fstack-protector-strong "-fstack-protector")

# Level 3 where the compiler can size objects at run time (GCC 12), else 2.
# It needs the optimiser: code built with -O0 takes it out again
# (-U_FORTIFY_SOURCE, tests/CMakeLists.txt).
if(NOT rx_given_compile_flags MATCHES "_FORTIFY_SOURCE")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    set(rx_fortify_level 3)
  else()
    set(rx_fortify_level 2)
  endif()
  add_compile_options("$<${rx_release_configs}:-U_FORTIFY_SOURCE>"
                      "$<${rx_release_configs}:-D_FORTIFY_SOURCE=${rx_fortify_level}>")
endif()

foreach(rx_z relro now)
  if(NOT rx_given_link_flags MATCHES "-z,${rx_z}")
    add_link_options("$<${rx_release_configs}:LINKER:-z,${rx_z}>")
  endif()
endforeach()
