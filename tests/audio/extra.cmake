# The mixing thread and the application's threads follow one lock order;
# ThreadSanitizer checks it in a build of its own.
add_test(NAME audio.tsan COMMAND ${CMAKE_COMMAND}
  -DSRC=${CMAKE_SOURCE_DIR} -DBIN=${CMAKE_BINARY_DIR}/tsan -DLAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  -P ${CMAKE_SOURCE_DIR}/tests/audio/tsan/run.cmake)
set_tests_properties(audio.tsan PROPERTIES LABELS unit TIMEOUT 900)
