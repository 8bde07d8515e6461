# The version of a build: the project version and a build number, by default
# the number of commits in the checkout's history (0 outside a git
# checkout), so that every release build has a version of its own. Counted
# at configure time; -DRX_BUILD_NUMBER=<n> gives it instead.
set(RX_BUILD_NUMBER "" CACHE STRING "Build number (the fourth version field; empty: the git commit count)")
if(RX_BUILD_NUMBER STREQUAL "")
  execute_process(COMMAND git -C "${PROJECT_SOURCE_DIR}" rev-list --count HEAD
                  OUTPUT_VARIABLE rx_build_number OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE rx_git_status ERROR_QUIET)
  if(NOT rx_git_status EQUAL 0 OR NOT rx_build_number MATCHES "^[0-9]+$")
    set(rx_build_number 0)
  endif()
else()
  set(rx_build_number "${RX_BUILD_NUMBER}")
endif()
# A Windows version field holds 0 to 65535.
if(NOT rx_build_number MATCHES "^[0-9]+$" OR rx_build_number GREATER 65535)
  message(FATAL_ERROR "RX_BUILD_NUMBER must be a number from 0 to 65535, not '${rx_build_number}'")
endif()
set(RX_VERSION_BUILD ${rx_build_number})
# Read by scripts/package.sh and the tests from CMakeCache.txt.
set(RX_VERSION "${PROJECT_VERSION}.${RX_VERSION_BUILD}" CACHE INTERNAL "The version of this build")
