# Maps, shader scripts, cvars and entity origins can hold "nan" or huge
# numbers, so under the sanitizers the renderer and the renderer and GL
# tests also trap every float-to-int conversion that leaves the int range.
function(vexl_renderer_float_checks)
  set(checks -fsanitize=float-cast-overflow -fno-sanitize-recover=float-cast-overflow)
  target_compile_options(renderer PRIVATE ${checks})
  get_property(test_targets DIRECTORY ${CMAKE_SOURCE_DIR}/tests PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS test_targets)
    if(target MATCHES "^(renderer|gl)_test_")
      target_compile_options(${target} PRIVATE ${checks})
    endif()
  endforeach()
endfunction()
if(VEXL_SANITIZE)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vexl_renderer_float_checks)
endif()
