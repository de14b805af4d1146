# The sound test starts an engine that is not dedicated: its client opens the
# renderer's window on the X server of the GL tests.
set(test_properties_test_sound_output FIXTURES_REQUIRED xvfb)
