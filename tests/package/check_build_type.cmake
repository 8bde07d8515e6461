# Configures the project in a scratch folder and checks the build type it
# ends up with: RelWithDebInfo when none is given, the given one otherwise.
# The first case configures a new folder, the others configure it again (the
# compiler checks are done then), each with a type other than the one before.
#   cmake -DSOURCE=<dir> -DSCRATCH=<dir> -P check_build_type.cmake
cmake_minimum_required(VERSION 3.25)
set(cases "none given|RelWithDebInfo|" "Debug|Debug|-DCMAKE_BUILD_TYPE=Debug" "empty|RelWithDebInfo|-DCMAKE_BUILD_TYPE=")
file(REMOVE_RECURSE "${SCRATCH}")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 wanted)
  list(GET fields 2 option)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${SCRATCH} -G Ninja -DRX_BUILD_TESTS=OFF ${option}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: the configure step failed:\n${errors}")
  endif()
  file(STRINGS "${SCRATCH}/CMakeCache.txt" line REGEX "^CMAKE_BUILD_TYPE:")
  if(NOT line MATCHES "=${wanted}$")
    message(FATAL_ERROR "${name}: the build type is \"${line}\", not ${wanted}")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
