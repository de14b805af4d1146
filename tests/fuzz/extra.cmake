# The network-input fuzzer is built with clang's libFuzzer by its own script
# and runs for a bounded time as one test. The fuzzers' builds are among the
# longest tests: started early (COST) they do not end the suite alone.
add_test(NAME fuzz.msg COMMAND ${CMAKE_SOURCE_DIR}/tools/fuzz.sh 20)
set_tests_properties(fuzz.msg PROPERTIES
  LABELS fuzz
  COST 100
  TIMEOUT 300
  ENVIRONMENT "VEXL_FUZZ_DIR=${CMAKE_BINARY_DIR}/fuzz")
# The audio library's configuration language, read from user files and
# device strings.
add_test(NAME fuzz.config COMMAND ${CMAKE_SOURCE_DIR}/tools/fuzz.sh 10 config)
set_tests_properties(fuzz.config PROPERTIES
  LABELS fuzz
  COST 100
  TIMEOUT 300
  ENVIRONMENT "VEXL_FUZZ_DIR=${CMAKE_BINARY_DIR}/fuzz")
# The audio library's MP3 loader, over files cut and corrupted at will.
add_test(NAME fuzz.mp3 COMMAND ${CMAKE_SOURCE_DIR}/tools/fuzz.sh 10 mp3)
set_tests_properties(fuzz.mp3 PROPERTIES
  LABELS fuzz
  COST 100
  TIMEOUT 300
  ENVIRONMENT "VEXL_FUZZ_DIR=${CMAKE_BINARY_DIR}/fuzz")
