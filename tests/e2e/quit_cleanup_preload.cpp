// Preloaded into a game to make its quit's clean-up hang or fault where it
// meets the system: the window's close, as a stuck X server or a broken
// driver would. VEXL_TEST_QUIT_CLEANUP says which ("hang" or "fault"); it
// says so on standard error first, for the test to wait on.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Say(const char *text)
{
	if (write(2, text, strlen(text)) < 0) {
		return;
	}
}

// Read through a volatile, so that the compiler cannot see the fault coming
// and put a trap in its place.
int *volatile nowhere = nullptr;

}  // namespace

extern "C" __attribute__((visibility("default"))) void SDL_QuitSubSystem(uint32_t flags)
{
	const char *what = getenv("VEXL_TEST_QUIT_CLEANUP");
	if (what && !strcmp(what, "hang")) {
		Say("quit's clean-up hangs\n");
		for (;;) {
			pause();
		}
	}
	if (what && !strcmp(what, "fault")) {
		Say("quit's clean-up faults\n");
		*nowhere = 1;
	}
	auto real = reinterpret_cast<void (*)(uint32_t)>(dlsym(RTLD_NEXT, "SDL_QuitSubSystem"));
	if (real) {
		real(flags);
	}
}
