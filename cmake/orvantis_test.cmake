# orvantis_test(<name> SOURCES <files...> LIBS <libraries...>)
# One test executable per feature, registered with ctest case by case.
function(orvantis_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    ORVANTIS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVANTIS_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

# Tests that run the built program link this support library and wait for the
# program to be built.
function(orvantis_program_test name)
  orvantis_test(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE orvantis_test_support)
  add_dependencies(${name} orvantis)
endfunction()
