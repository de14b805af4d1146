# The server core tests (test_sv_*) load the real game module and the demo
# map from the built demo content, and the UDP tests start the engine
# binary as a dedicated server.
function(vexl_server_wire_demo_tests)
  get_property(test_targets DIRECTORY ${CMAKE_SOURCE_DIR}/tests PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS test_targets)
    if(target MATCHES "^server_test_sv_")
      add_dependencies(${target} demo vexl2)
      target_compile_definitions(${target} PRIVATE
        VEXL_DEMO_DIR="${CMAKE_BINARY_DIR}/demo"
        VEXL_ENGINE="$<TARGET_FILE:vexl2>")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vexl_server_wire_demo_tests)

# The UDP tests count the server's query and rcon budgets, which any stray
# datagram from another test's peers would spend: nothing else runs beside them.
set(test_properties_test_sv_udp RUN_SERIAL TRUE)
