# orvantis_test(<name> SOURCES <files...> LIBS <libraries...> [LABEL <label>])
# One test executable per feature, registered with ctest case by case under
# its plain gtest name (a parameterised case by its own name, not its bytes),
# labelled `unit` unless said otherwise: `ctest -L unit` runs the fast tests
# that need no built program.
function(orvantis_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} orvantis_test_support GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    ORVANTIS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVANTIS_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                       PROPERTIES LABELS ${T_LABEL})
endfunction()

# Tests that run the built program wait for it to be built and are labelled
# `program`.
function(orvantis_program_test name)
  orvantis_test(${name} ${ARGN} LABEL program)
  add_dependencies(${name} orvantis)
endfunction()
