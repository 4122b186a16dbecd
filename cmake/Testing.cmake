# larkspur_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>])
#
# On Linux every test case becomes its own ctest test. Under Wine each process
# start costs a fraction of a second, so there one executable is one ctest test.
function(larkspur_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  larkspur_target(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock larkspur_test_main)
  target_compile_definitions(${T_NAME} PRIVATE
    LARKSPUR_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    LARKSPUR_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 600)
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300)
  endif()
endfunction()
