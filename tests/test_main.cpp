#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#if defined(VEXL_ENGINE_SANITIZED)
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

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

#if defined(VEXL_ENGINE_SANITIZED)
static int testsStatus;
static bool leakCheckRuns;

// The leak check stops every thread of the program to read it, which does
// not always succeed (its tracer was seen to fault on a loaded machine);
// the sanitizer then ends the program with status 1, a failure of tests
// that all passed. The tests' own status stands, as at the engine's quit.
static void LeakCheckCouldNotRun()
{
	if (leakCheckRuns) {
		static const char said[] = "The leak check at exit could not run.\n";
		(void)!write(2, said, sizeof(said) - 1);
		_exit(testsStatus);
	}
}

// Runs the leak check at the end of main rather than at exit. A leak
// fails the program: the check at exit reports it again and ends the
// program with the sanitizer's status, as before. Without one the final
// check runs, which ends the check at exit, so that none is left to fail
// outside the callback's watch; static destructors still run under the
// sanitizers.
static int CheckLeaks(int status)
{
	fflush(nullptr);
	testsStatus = status;
	__sanitizer_set_death_callback(LeakCheckCouldNotRun);
	leakCheckRuns = true;
	const bool leaked = __lsan_do_recoverable_leak_check() != 0;
	if (!leaked) {
		__lsan_do_leak_check();
	}
	leakCheckRuns = false;
	return leaked ? 1 : status;
}
#endif

// A death test's child runs the test's fixture again and ends amid the
// test, past the fixture's clean-up, with whatever folders it made. Every
// temporary folder of the program and its children goes into one of the
// program's own, in $TMPDIR, which the program removes as it ends. Empty
// when none could be made, or in a death test's child, which has its
// parent's.
static std::string OwnTempDir(int argc, char **argv)
{
	for (int i = 1; i < argc; i++) {
		if (!strncmp(argv[i], "--gtest_internal_run_death_test", 31)) {
			return {};
		}
	}
	const char *base = getenv("TMPDIR");
	std::string name = std::string(base && base[0] ? base : "/tmp") + "/vexl_tests_XXXXXX";
	if (!mkdtemp(name.data())) {
		return {};
	}
	setenv("TMPDIR", name.c_str(), 1);
	return name;
}

int main(int argc, char **argv)
{
	if (getenv("VEXL_TEST_GL")) {
		KeepTheGlDriverLoaded();
	}
	const std::string tempDir = OwnTempDir(argc, argv);
	// Death tests fork; "threadsafe" re-executes the binary so the child starts clean.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	testing::InitGoogleTest(&argc, argv);
	const int status = RUN_ALL_TESTS();
	if (!tempDir.empty()) {
		std::error_code ignored;
		std::filesystem::remove_all(tempDir, ignored);
	}
#if defined(VEXL_ENGINE_SANITIZED)
	return CheckLeaks(status);
#else
	return status;
#endif
}
