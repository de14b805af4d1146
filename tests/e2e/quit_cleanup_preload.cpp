// Preloaded into a game to make its quit's clean-up hang or fault where it
// meets the system: the window's close, as a stuck X server or a broken
// driver would (VEXL_TEST_QUIT_CLEANUP), or the game module's unload, as a
// module whose shutdown is broken would (VEXL_TEST_GAME_UNLOAD). Each says
// which ("hang" or "fault"), and the library says so on standard error
// first, for the test to wait on. VEXL_TEST_GAME_LOAD makes the game
// module's load, and with it the map's, take that many milliseconds more,
// as a slow disk would. VEXL_TEST_OVERRUN_LOAD and VEXL_TEST_OVERRUN_UNLOAD
// name a zone tag (its number): a block of it is written past its end, as a
// faulty owner would, when the client-game module loads (in a level's
// registration, which walks the zone at its end) or when the game module
// unloads (at a map change, or in quit's clean-up before the client's).
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

// Hangs or faults when `variable` asks for it, after saying `what`.
void Misbehave(const char *variable, const char *what)
{
	const char *how = getenv(variable);
	if (how && !strcmp(how, "hang")) {
		Say(what);
		Say(" hangs\n");
		for (;;) {
			pause();
		}
	}
	if (how && !strcmp(how, "fault")) {
		Say(what);
		Say(" faults\n");
		*nowhere = 1;
	}
}

// Sleeps `ms` whatever signal comes meanwhile: a stop signalled during the
// load is the frame loop's to take once the load is over.
void SleepThrough(long ms)
{
	timespec until;
	clock_gettime(CLOCK_MONOTONIC, &until);
	until.tv_sec += ms / 1000;
	until.tv_nsec += (ms % 1000) * 1000000;
	if (until.tv_nsec >= 1000000000) {
		until.tv_sec++;
		until.tv_nsec -= 1000000000;
	}
	while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
	}
}

// The engine exports its allocator to the modules: the block is taken from
// it and its first byte past the end (the trailing marker's, for a size
// that is a multiple of four) overwritten.
void Overrun(const char *variable)
{
	const char *tag = getenv(variable);
	if (!tag) {
		return;
	}
	auto alloc = reinterpret_cast<void *(*)(int, int)>(dlsym(RTLD_DEFAULT, "Z_TagMalloc"));
	if (!alloc) {
		Say("no Z_TagMalloc to take a block from\n");
		return;
	}
	static_cast<unsigned char *>(alloc(8, atoi(tag)))[8] = 0;
	Say("a block of tag ");
	Say(tag);
	Say(" is written past its end\n");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void SDL_QuitSubSystem(uint32_t flags)
{
	Misbehave("VEXL_TEST_QUIT_CLEANUP", "quit's clean-up");
	auto real = reinterpret_cast<void (*)(uint32_t)>(dlsym(RTLD_NEXT, "SDL_QuitSubSystem"));
	if (real) {
		real(flags);
	}
}

extern "C" __attribute__((visibility("default"))) void *dlopen(const char *file, int mode)
{
	const char *slow = getenv("VEXL_TEST_GAME_LOAD");
	if (slow && file && strstr(file, "vgame.so")) {
		Say("the game module's load is slow\n");
		SleepThrough(atol(slow));
	}
	if (file && strstr(file, "cgame.so")) {
		Overrun("VEXL_TEST_OVERRUN_LOAD");
	}
	auto real = reinterpret_cast<void *(*)(const char *, int)>(dlsym(RTLD_NEXT, "dlopen"));
	return real ? real(file, mode) : nullptr;
}

extern "C" __attribute__((visibility("default"))) int dlclose(void *handle)
{
	link_map *map = nullptr;
	if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && strstr(map->l_name, "vgame.so")) {
		Misbehave("VEXL_TEST_GAME_UNLOAD", "the game module's unload");
		Overrun("VEXL_TEST_OVERRUN_UNLOAD");
	}
	auto real = reinterpret_cast<int (*)(void *)>(dlsym(RTLD_NEXT, "dlclose"));
	return real ? real(handle) : -1;
}
