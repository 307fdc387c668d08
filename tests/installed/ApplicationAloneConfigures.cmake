# Configures the source tree for the application alone, as scripts/start does, with GoogleTest, QtTest and
# Google Benchmark out of reach: it must configure, offer the velmara target and no test.
#   cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<scratch folder> -DGENERATOR=<generator> -P ApplicationAloneConfigures.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR} -DBUILD_TESTING=OFF
          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON
          -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
  RESULT_VARIABLE configured OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "The application alone does not configure without the test frameworks:\n${output}")
endif()
file(GLOB_RECURSE target_folders LIST_DIRECTORIES true ${WORK_DIR}/*/CMakeFiles/*.dir)
list(FILTER target_folders INCLUDE REGEX "/CMakeFiles/[^/]+\\.dir$")
list(TRANSFORM target_folders REPLACE ".*/CMakeFiles/([^/]+)\\.dir$" "\\1")
file(REMOVE_RECURSE ${WORK_DIR})
if(NOT "velmara" IN_LIST target_folders)
  message(FATAL_ERROR "No velmara target among: ${target_folders}")
endif()
list(FILTER target_folders INCLUDE REGEX "_tests$|testsupport")
if(target_folders)
  message(FATAL_ERROR "Test targets without BUILD_TESTING: ${target_folders}")
endif()
