# A client-game module without export table, for a copy of the demo
# content that the process tests make.
add_library(client_null_cgame MODULE ${CMAKE_CURRENT_LIST_DIR}/module_null_cgame.cpp)
set_target_properties(client_null_cgame PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
# One that plays and fades the music through its music slots, for the sound
# output test.
add_library(client_music_cgame MODULE ${CMAKE_CURRENT_LIST_DIR}/module_music_cgame.cpp)
target_include_directories(client_music_cgame PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(client_music_cgame PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# Preloaded into a game to play another program that takes the pointer on
# its X server; the engine's sanitizers stay the engine's.
add_library(client_other_grab_preload MODULE ${CMAKE_CURRENT_LIST_DIR}/other_grab_preload.cpp)
set_target_properties(client_other_grab_preload PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(client_other_grab_preload PRIVATE X11 ${CMAKE_DL_LIBS})
if(VEXL_SANITIZE)
  target_compile_options(client_other_grab_preload PRIVATE -fno-sanitize=all)
  target_link_options(client_other_grab_preload PRIVATE -fno-sanitize=all)
endif()

# The process tests start the engine binary on the built demo content.
function(vexl_client_wire_demo_tests)
  get_property(test_targets DIRECTORY ${CMAKE_SOURCE_DIR}/tests PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS test_targets)
    if(target MATCHES "^client_test_cl_process")
      add_dependencies(${target} demo vexl2 client_null_cgame)
      target_compile_definitions(${target} PRIVATE VEXL_NULL_CGAME="$<TARGET_FILE:client_null_cgame>")
    endif()
  endforeach()
  add_dependencies(client_test_cl_process_start client_other_grab_preload)
  target_compile_definitions(client_test_cl_process_start
                             PRIVATE VEXL_OTHER_GRAB_PRELOAD="$<TARGET_FILE:client_other_grab_preload>")
  if(TARGET e2e_test_sound_output)
    add_dependencies(e2e_test_sound_output client_music_cgame)
    target_compile_definitions(e2e_test_sound_output PRIVATE VEXL_MUSIC_CGAME="$<TARGET_FILE:client_music_cgame>")
  endif()
  # A player that stalls while it loads joins through the end-to-end tests'
  # link relay.
  target_sources(client_test_cl_process_leave PRIVATE ${CMAKE_SOURCE_DIR}/tests/e2e/support_relay.cpp)
  # The level's overruns are made by the end-to-end tests' preloaded library.
  add_dependencies(client_test_cl_process_level e2e_quit_preload)
  target_compile_definitions(client_test_cl_process_level PRIVATE VEXL_QUIT_PRELOAD="$<TARGET_FILE:e2e_quit_preload>")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vexl_client_wire_demo_tests)

# The process tests start engines that are not dedicated: their client opens
# the renderer's window on the X server of the GL tests.
set(test_launcher ${CMAKE_CURRENT_SOURCE_DIR}/gl/run_on_xvfb.sh ${CMAKE_BINARY_DIR}/xvfb)
set(test_properties_test_cl_process FIXTURES_REQUIRED xvfb)
set(test_properties_test_cl_process_demo FIXTURES_REQUIRED xvfb)
set(test_properties_test_cl_process_lossy FIXTURES_REQUIRED xvfb RUN_SERIAL TRUE)

# The screen tests draw the widget library on the UI tests' recording host.
function(vexl_client_scrn_ui_host)
  foreach(target client_test_cl_scrn client_test_cl_ui client_test_cl_inv client_test_cl_loadgame
                 client_test_cl_filepicker)
    if(TARGET ${target})
      target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/support_host.cpp)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vexl_client_scrn_ui_host)
set(test_properties_test_cl_process_vid FIXTURES_REQUIRED xvfb)
# The browser tests broadcast info requests to the engines' default ports;
# they run alone so the engines of other tests never see those requests.
set(test_properties_test_cl_browser RUN_SERIAL TRUE)
set(test_properties_test_cl_process_lan FIXTURES_REQUIRED xvfb RUN_SERIAL TRUE)
# The menu, inventory, controls and leaving tests send X key and pointer events to
# the engine's window: each of their programs has an X server of its own,
# where no other test's window can take the keyboard.
# They take turns with the other games driven through X (tests/e2e).
foreach(name test_cl_process_ui test_cl_process_inv test_cl_process_controls test_cl_process_leave)
  set(test_launcher_${name} ${CMAKE_CURRENT_SOURCE_DIR}/gl/run_on_own_xvfb.sh)
  set(test_properties_${name} ${x_input_turn})
endforeach()
set(test_properties_test_cl_process_world FIXTURES_REQUIRED xvfb)
set(test_properties_test_cl_process_level FIXTURES_REQUIRED xvfb)
set(test_properties_test_cl_process_pk3 FIXTURES_REQUIRED xvfb)
# The save tests move the pointer in the game's window off the menus'
# buttons and load by a key pressed there, and a demo plays while the viewer
# holds a key: those tests too have an X server of their own.
foreach(name test_cl_process_save test_cl_process_demo_view)
  set(test_launcher_${name} ${CMAKE_CURRENT_SOURCE_DIR}/gl/run_on_own_xvfb.sh)
  set(test_properties_${name} ${x_input_turn})
endforeach()
# A start as a player has it: one program holds the pointer grabbed while a
# second starts, and the tests type into the game's console window, so the
# program has an X server of its own, taking turns with the other games
# driven through X.
set(test_launcher_test_cl_process_start ${CMAKE_CURRENT_SOURCE_DIR}/gl/run_on_own_xvfb.sh)
set(test_properties_test_cl_process_start ${x_input_turn})
