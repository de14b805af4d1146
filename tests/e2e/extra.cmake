# Each of these tests starts engines on a port found free a moment before;
# beside other tests that open sockets, another socket could take that port
# first and the engine would listen one port higher. They run alone.
set(test_properties RUN_SERIAL TRUE)

# The sound test starts an engine that is not dedicated: its client opens the
# renderer's window on the X server of the GL tests.
set(test_properties_test_sound_output FIXTURES_REQUIRED xvfb)
