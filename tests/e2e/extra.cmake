# The sound test starts an engine that is not dedicated: its client opens the
# renderer's window on the X server of the GL tests.
set(test_properties_test_sound_output FIXTURES_REQUIRED xvfb)
# The demo play sends X key and pointer events to the engine's window: no
# other window may take the keyboard meanwhile.
set(test_properties_test_demo_play FIXTURES_REQUIRED xvfb RUN_SERIAL TRUE)
