# Small shared objects that the module loader tests copy into temporary game
# directories: one with the module entry points, one without.
add_library(unix_module_entry MODULE ${CMAKE_CURRENT_LIST_DIR}/module_entry.cpp)
add_library(unix_module_noentry MODULE ${CMAKE_CURRENT_LIST_DIR}/module_noentry.cpp)
set_target_properties(unix_module_entry unix_module_noentry PROPERTIES
  PREFIX ""
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/unix_modules)

# The test targets are made after this file is read, so wire them up once
# the directory is done.
function(vexl_unix_wire_test_modules)
  add_dependencies(unix_test_sys unix_module_entry unix_module_noentry)
  target_compile_definitions(unix_test_sys PRIVATE
    VEXL_TEST_MODULE_ENTRY="$<TARGET_FILE:unix_module_entry>"
    VEXL_TEST_MODULE_NOENTRY="$<TARGET_FILE:unix_module_noentry>")
endfunction()
cmake_language(DEFER CALL vexl_unix_wire_test_modules)
