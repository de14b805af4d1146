# The sound test starts an engine that is not dedicated: its client opens the
# renderer's window on the X server of the GL tests.
set(test_properties_test_sound_output FIXTURES_REQUIRED xvfb)
# The demo play sends X key and pointer events to the engine's window and
# plays with the pointer grabbed: each of its programs has an X server of
# its own, where no other window takes the keyboard or waits on the grab.
set(test_launcher_test_demo_play ${CMAKE_CURRENT_SOURCE_DIR}/gl/run_on_own_xvfb.sh)
# Games driven through X, the demo picture's own X server among them, were
# seen to lose their display or their connection when several started at
# once on a loaded machine: they take turns, beside the rest of the suite.
set(test_properties_test_demo_play ${x_input_turn})
# The online play starts windowed clients (and a listen host): on an X server
# of their own, one game window after another, and not while other games
# driven through X start theirs.
set(test_launcher_test_online_play ${CMAKE_CURRENT_SOURCE_DIR}/gl/run_on_own_xvfb.sh)
set(test_properties_test_online_play ${x_input_turn})
# The shutdown tests' games use the X server of the GL tests.
set(test_properties_test_shutdown FIXTURES_REQUIRED xvfb)
# Preloaded into a game to make its quit's clean-up hang or fault in a call
# to the system library; the engine's sanitizers stay the engine's.
add_library(e2e_quit_preload MODULE ${CMAKE_CURRENT_LIST_DIR}/quit_cleanup_preload.cpp)
set_target_properties(e2e_quit_preload PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(e2e_quit_preload PRIVATE ${CMAKE_DL_LIBS})
if(VEXL_SANITIZE)
  target_compile_options(e2e_quit_preload PRIVATE -fno-sanitize=all)
  target_link_options(e2e_quit_preload PRIVATE -fno-sanitize=all)
endif()
function(vexl_e2e_wire_quit_preload)
  add_dependencies(e2e_test_shutdown e2e_quit_preload)
  target_compile_definitions(e2e_test_shutdown PRIVATE VEXL_QUIT_PRELOAD="$<TARGET_FILE:e2e_quit_preload>")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vexl_e2e_wire_quit_preload)
# The re-entry test's game runs on the X server of the GL tests.
set(test_properties_test_reentry FIXTURES_REQUIRED xvfb)
# The lossy join's games run on the X server of the GL tests.
set(test_properties_test_lossy_join FIXTURES_REQUIRED xvfb)
# The solid things' walk sends X key events to its game's window: an X
# server of its own, and its turn among the games driven through X.
set(test_launcher_test_demo_solid ${CMAKE_CURRENT_SOURCE_DIR}/gl/run_on_own_xvfb.sh)
set(test_properties_test_demo_solid ${x_input_turn})
# The door's tone at every heading: function keys sent through X, like the
# solid things' walk.
set(test_launcher_test_demo_heading ${CMAKE_CURRENT_SOURCE_DIR}/gl/run_on_own_xvfb.sh)
set(test_properties_test_demo_heading ${x_input_turn})
# The doorway walks likewise.
set(test_launcher_test_demo_doorway ${CMAKE_CURRENT_SOURCE_DIR}/gl/run_on_own_xvfb.sh)
set(test_properties_test_demo_doorway ${x_input_turn})
