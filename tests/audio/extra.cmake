# The mixing thread and the application's threads follow one lock order;
# ThreadSanitizer checks it in a build of its own, started early as the
# fuzzers' builds are.
add_test(NAME audio.tsan COMMAND ${CMAKE_COMMAND}
  -DSRC=${CMAKE_SOURCE_DIR} -DBIN=${CMAKE_BINARY_DIR}/tsan -DLAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  -P ${CMAKE_SOURCE_DIR}/tests/audio/tsan/run.cmake)
set_tests_properties(audio.tsan PROPERTIES LABELS unit COST 100 TIMEOUT 900)

# Extension libraries the configuration loads, one with its table of
# functions and one without, beside the test programs.
foreach(lib alext_testlib alext_notable)
  add_library(${lib} MODULE ${dir}/ext_lib/ext_lib.cpp)
  set_target_properties(${lib} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests PREFIX "")
endforeach()
target_compile_definitions(alext_notable PRIVATE VEXL_EXTLIB_NO_TABLE)
function(vexl_audio_wire_ext_libs)
  add_dependencies(audio_test_al_ext alext_testlib alext_notable)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vexl_audio_wire_ext_libs)
