// A client-game module that plays the game's music through its three music
// slots: the demo soundtrack in the normal mood from the start, faded out
// over two seconds once the game has run three.
#include <cstddef>

#include "client/cg_public.h"

namespace {

cgameImport_t cgi;
int firstTime = -1;
bool faded = false;

void Init(const cgameImport_t *imports, int, int)
{
	cgi = *imports;
	cgi.MUSIC_NewSoundtrack("music/demo");
	cgi.MUSIC_UpdateMood(mood_normal, mood_normal);
	cgi.MUSIC_UpdateVolume(1.0f, 0.0f);
}

void Shutdown(void) {}

void DrawFrame(int serverTime, int, int)
{
	if (firstTime < 0) {
		firstTime = serverTime;
	}
	if (!faded && serverTime - firstTime >= 3000) {
		faded = true;
		cgi.MUSIC_UpdateVolume(0.0f, 2.0f);
		cgi.Printf("music module: fading\n");
	}
}

int ConsoleCommand(void)
{
	return 0;
}

void ResolutionChanged(void) {}

void Draw2D(void) {}

const cgameExport_t exports = {Init, Shutdown, DrawFrame, ConsoleCommand, ResolutionChanged, Draw2D};

}  // namespace

extern "C" __attribute__((visibility("default"))) const cgameExport_t *GetCGameAPI(void)
{
	return &exports;
}
