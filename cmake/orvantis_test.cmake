# orvantis_test(<name> SOURCES <files...> LIBS <libraries...>)
# One test executable per feature, registered with ctest case by case.
function(orvantis_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} orvantis_test_support GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    ORVANTIS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVANTIS_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

# Tests that run the built program wait for the program to be built.
function(orvantis_program_test name)
  orvantis_test(${name} ${ARGN})
  add_dependencies(${name} orvantis)
endfunction()
