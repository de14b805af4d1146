# The failed-run summary is read back from a real ctest run over a small
# project of its own: the ctest that runs the suite.
function(vexl_tools_wire_ctest)
  target_compile_definitions(tools_test_failed_tests PRIVATE
    VEXL_CMAKE="${CMAKE_COMMAND}" VEXL_CTEST="${CMAKE_CTEST_COMMAND}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vexl_tools_wire_ctest)
