# Configures and builds the ThreadSanitizer program in BIN, then runs it:
# any report (a race or a lock-order inversion) fails the test.
set(configure ${CMAKE_COMMAND} -S ${SRC}/tests/audio/tsan -B ${BIN} -G Ninja
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXL_SOURCE=${SRC})
if(LAUNCHER)
  list(APPEND configure -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER})
endif()
execute_process(COMMAND ${configure} OUTPUT_QUIET RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "configuring the ThreadSanitizer build failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BIN} -- -j4 OUTPUT_QUIET RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building the ThreadSanitizer program failed: ${rc}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:exitcode=66"
    ${BIN}/audio_tsan
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "the mixing-thread tests under ThreadSanitizer failed: ${rc}")
endif()
