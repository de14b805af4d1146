# One X server for the whole GL folder: started before the first GL test,
# stopped after the last, and every GL test program runs on it.
set(xvfb_state ${CMAKE_BINARY_DIR}/xvfb)
add_test(NAME gl.xvfb_start COMMAND ${dir}/xvfb.sh start ${xvfb_state})
add_test(NAME gl.xvfb_stop COMMAND ${dir}/xvfb.sh stop ${xvfb_state})
set_tests_properties(gl.xvfb_start PROPERTIES FIXTURES_SETUP xvfb LABELS gl)
set_tests_properties(gl.xvfb_stop PROPERTIES FIXTURES_CLEANUP xvfb LABELS gl)
# How test runs share that server, and a program cut short ends its own,
# checked on X servers of the check's own.
add_test(NAME gl.xvfb_scripts COMMAND ${VEXL_PYTHON_EXE} ${dir}/test_xvfb_scripts.py)
set_tests_properties(gl.xvfb_scripts PROPERTIES LABELS gl)
set(test_launcher ${dir}/run_on_xvfb.sh ${xvfb_state})
set(test_properties FIXTURES_REQUIRED xvfb)
# The input tests grab the pointer and take the window full screen, which
# no other window on the same X server may hold meanwhile, their own cases
# run side by side included: each runs on an X server of its own.
set(test_launcher_test_input ${dir}/run_on_own_xvfb.sh)
# The widget pixel checks drive the widget library through its test host.
function(vexl_gl_widget_host)
  target_sources(gl_test_ui_pixels PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/support_host.cpp)
endfunction()
cmake_language(DEFER CALL vexl_gl_widget_host)
# The client-game scene test loads the project's module from the build.
function(vexl_gl_cgame_module)
  add_dependencies(gl_test_cgame_scene cgame)
endfunction()
cmake_language(DEFER CALL vexl_gl_cgame_module)
