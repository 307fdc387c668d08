# velmara_add_test(NAME <exe> SOURCES <files...> LIBS <targets...>
#                  [TIMEOUT <s>] [LABELS <labels...>] [ENV <VAR=value...>]
#                  [RESOURCE_LOCK <lock> [LOCKED_CASES <regex...>]])
# Builds one GoogleTest executable (with the shared Qt-aware main) and registers each of its cases with CTest,
# labelled with the executable's name. The cases that use a shared resource (the test JACK server, the test
# display) take its lock: with LOCKED_CASES only those whose CTest name matches one of the expressions, so
# that the others run beside them; without, every case of the executable.
function(velmara_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS;ENV;LOCKED_CASES" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} velmara_testsupport GTest::gtest GTest::gmock)
  if(TARGET velmara_resources)
    add_dependencies(${T_NAME} velmara_resources)
  endif()
  set(props TIMEOUT ${T_TIMEOUT} LABELS "${T_NAME};${T_LABELS}")
  if(T_RESOURCE_LOCK AND NOT T_LOCKED_CASES)
    list(APPEND props RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  if(T_ENV)
    list(APPEND props ENVIRONMENT "${T_ENV}")
  endif()
  gtest_discover_tests(${T_NAME} NO_PRETTY_VALUES DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30 PROPERTIES ${props})
  if(T_RESOURCE_LOCK AND T_LOCKED_CASES)
    velmara_lock_cases(${T_NAME} ${T_RESOURCE_LOCK} ${T_LOCKED_CASES})
  endif()
endfunction()

# Gives the lock to the discovered cases of <exe> that match: CTest includes this script after the
# discovery script, which lists the cases in <exe>_TESTS.
function(velmara_lock_cases exe lock)
  list(JOIN ARGN "|" pattern)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${exe}_locks.cmake)
  file(WRITE ${script}
    "foreach(name IN LISTS ${exe}_TESTS)\n"
    "  if(name MATCHES [==[${pattern}]==])\n"
    "    set_tests_properties(\"\${name}\" PROPERTIES RESOURCE_LOCK ${lock})\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# velmara_add_module(<target> DEPS <targets...>)
# One static library from the .cpp and .h files directly in the calling folder (tests/ and e2e/ excluded).
function(velmara_add_module target)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(compiled)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${M_DEPS})
  else()
    # Headers only so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${M_DEPS})
  endif()
endfunction()

# velmara_test_sources(<var> <subfolder>): the .cpp files of a test folder, for velmara_add_test; none
# without BUILD_TESTING, so that a folder's tests are left out with it.
function(velmara_test_sources var subfolder)
  set(sources)
  if(BUILD_TESTING)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${subfolder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${subfolder}/*.h)
  endif()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()
