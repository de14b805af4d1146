// The back end's start from the front end: its cvars, the output rate, the
// sample format the front end stores sounds in, and the eight hooks.
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "unix/linux_openal.h"

// Startup registers the cvars first, since the loop code reads s_show_sounds without a null check,
// then fills in dma, points the S_real_ hooks at the OpenAL functions and starts the back end. The
// console commands come last, so a failed start never adds them.
cvar_t *s_reverb;
cvar_t *s_show_cpu;
cvar_t *s_show_num_active_sounds;
cvar_t *s_show_sounds;
cvar_t *s_cinema_ambient_volume;

static void SNDDMA_InstallHooks(void)
{
	S_real_StartSound = S_OpenAL_StartSound;
	S_real_ClearLoopingSounds = S_OpenAL_ClearLoopingSounds;
	S_real_AddLoopingSound = S_OpenAL_AddLoopingSound;
	S_real_Respatialize = S_OpenAL_Respatialize;
	S_real_StopAllSounds = S_OpenAL_StopAllSounds;
	S_real_Update = S_OpenAL_Update;
	S_real_StopSound = S_OpenAL_StopSound;
	S_real_SetReverb = S_OpenAL_SetReverb;
}

int SNDDMA_Init(void)
{
	Cvar_Set("s_milesdriver", "OpenAL");
	s_reverb = Cvar_Get("s_reverb", "0", CVAR_ARCHIVE | CVAR_SOUND_LATCH);
	s_show_cpu = Cvar_Get("s_show_cpu", "0", 0);
	s_show_num_active_sounds = Cvar_Get("s_show_num_active_sounds", "0", 0);
	s_show_sounds = Cvar_Get("s_show_sounds", "0", 0);
	s_cinema_ambient_volume = Cvar_Get("s_cinema_ambient_volume", "0.15", 0);

	int rate;
	// Only 11 and 44 are matched; any other s_khz, such as 48, gives 22050.
	switch (s_khz->integer) {
	case 11:
		rate = 11025;
		break;
	case 44:
		rate = 44100;
		break;
	default:
		rate = 22050;
		break;
	}

	dma.channels = 2;
	dma.samplebits = s_loadas8bit->integer ? 8 : 16;
	// The s_khz choice does not reach dma.speed: rate goes only to S_OpenAL_Init.
	dma.speed = SOUND_OUTPUT_RATE;

	SNDDMA_InstallHooks();
	// A failure returns 0 with the hooks still installed and dma already filled in.
	if (!S_OpenAL_Init(rate)) {
		Com_Printf("Could not initialize OpenAL, could not start sound...\n");
		return 0;
	}
	Cmd_AddCommand("playsong", S_PlaySong_f);
	Cmd_AddCommand("loadsoundtrack", S_LoadSoundtrack_f);
	return 1;
}

void SNDDMA_Shutdown(void)
{
	S_OpenAL_Shutdown();
	Cmd_RemoveCommand("loadsoundtrack");
	Cmd_RemoveCommand("playsong");
}
