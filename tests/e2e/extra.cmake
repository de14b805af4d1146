# Each of these tests starts engines on a port found free a moment before;
# beside other tests that open sockets, another socket could take that port
# first and the engine would listen one port higher. They run alone.
set(test_properties RUN_SERIAL TRUE)
