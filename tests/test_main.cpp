#include <dlfcn.h>

#include <cstdlib>

#include <gtest/gtest.h>

// The GL driver comes and goes with each window a test opens. Its own leaks,
// reported at exit, would then come from an unloaded "<unknown module>"
// that no suppression can name: kept loaded, they keep their library names.
// Loading it costs a program a fifth of a second, so only programs run on
// the tests' X servers (whose launchers say so) pay it.
static void KeepTheGlDriverLoaded()
{
	for (const char *name : {"libGL.so.1", "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
		dlopen(name, RTLD_LAZY | RTLD_NODELETE);
	}
}

int main(int argc, char **argv)
{
	if (getenv("VEXL_TEST_GL")) {
		KeepTheGlDriverLoaded();
	}
	// Death tests fork; "threadsafe" re-executes the binary so the child starts clean.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
