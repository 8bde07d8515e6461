# rx_hostport_library(<target> <folder>): <target>, a shared library, becomes
# a libHostPortLib.so.1 in <build>/<folder> that exports only the five
# functions of the contract (exports.map beside its CMakeLists.txt) and
# leaves nothing undefined.
function(rx_hostport_library target folder)
  set(exports ${CMAKE_CURRENT_SOURCE_DIR}/exports.map)
  target_link_options(${target} PRIVATE -Wl,--version-script=${exports} -Wl,--no-undefined)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME HostPortLib
    SOVERSION 1
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${exports}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${folder})
endfunction()
