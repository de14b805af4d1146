// The sound back end on the audio library: start and shutdown, uploads,
// starting and stopping sounds on channels and dialog channels, and the
// per-frame respatialisation and update. All of it runs on the main thread;
// the library mixes on its own thread and locks inside each call.
#include "unix/linux_openal.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/alext_public.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/entity_state.h"
#include "world/cm_public.h"

// The player-state statistic that is set while a cinematic runs.
#define STAT_CINEMATIC 14

channel_t channels[MAX_OPENAL_CHANNELS];
dialogChannel_t dialog_channels[MAX_DIALOG_CHANNELS];
songChannel_t song_channels[MAX_SONG_CHANNELS];
int openal_initialized;

static ALCdevice *al_device;
static ALint al_context;
static float current_volume;
static int sound_paused;
static int reverb_type;
static float reverb_level;
static int reverb_changed;

static struct {
	int active;
	float start;  // milliseconds of the client's real time
	float end;
	float base_volume;
} s_fade = {0, 0.0f, 0.0f, 1.0f};

// The listener as last placed: game coordinates for traces, audio-library
// coordinates for the start test.
static vec3_t listener_origin;
static float listener_position[3];

static PFNalutLoadMP3_BREM _alutLoadMP3_BREM;
static PFNalReverbScale_BREM _alReverbScale_BREM;
static PFNalReverbDelay_BREM _alReverbDelay_BREM;

static alProcLookup_t s_procLookup;

void S_OpenAL_SetProcLookupForTest(alProcLookup_t lookup)
{
	s_procLookup = lookup;
}

static void *S_OpenAL_GetProc(const char *name)
{
	void *proc = s_procLookup ? s_procLookup(name) : alGetProcAddress(name);
	AL_CHECK();
	return proc;
}

void S_OpenAL_CheckError(const char *file, int line)
{
	const ALenum error = alGetError();
	if (error == AL_NO_ERROR) {
		return;
	}
	const char *slash = strrchr(file, '/');
	const char *text = alGetString(error);
	Com_DPrintf("OpenAL error, %s, line %i: [%s].\n", slash ? slash + 1 : file, line, text ? text : "");
}

// The game's forward, left and up become the library's -z, -x and +y: a
// rotation, so a turn of the view is the same turn in the library and left
// stays left.
static void vexl2al_axes(const vec3_t in, float scale, float out[3])
{
	out[0] = -in[1] * scale;
	out[1] = in[2] * scale;
	out[2] = -in[0] * scale;
}

void vexl2al_pos(const vec3_t in, float out[3])
{
	vexl2al_axes(in, 0.019051247856734614f, out);
}

int S_OpenAL_SourceState(unsigned int source)
{
	ALint state = AL_INITIAL;
	AL_CALL(alGetSourceiv(source, AL_SOURCE_STATE, &state));
	return state;
}

int S_OpenAL_LoadMP3(unsigned int buffer, const void *data, int size)
{
	const ALboolean decoded = _alutLoadMP3_BREM && _alutLoadMP3_BREM(buffer, data, size);
	AL_CHECK();
	return decoded;
}

static int S_OpenAL_SourcePlaying(unsigned int source)
{
	return S_OpenAL_SourceState(source) == AL_PLAYING;
}

//
// Fade and base volume
//

void S_FadeSound(float duration)
{
	if (duration == 0.0f) {
		s_fade.active = 0;
		s_fade.base_volume = 1.0f;
		return;
	}
	s_fade.active = 1;
	s_fade.start = (float)CL_RealTime();
	s_fade.end = s_fade.start + duration;
	s_fade.base_volume = 1.0f;
}

float S_GetBaseVolume(void)
{
	return s_fade.active ? s_fade.base_volume : 1.0f;
}

//
// Sources and buffers
//

static void nukeSource(unsigned int *source)
{
	if (*source) {
		const ALboolean live = alIsSource(*source);
		AL_CHECK();
		if (live) {
			AL_CALL(alSourceStop(*source));
			AL_CALL(alSourcei(*source, AL_BUFFER, 0));
			AL_CALL(alDeleteSources(1, source));
		}
	}
	*source = 0;
}

static void nukeBuffer(unsigned int *buffer)
{
	if (*buffer) {
		const ALboolean live = alIsBuffer(*buffer);
		AL_CHECK();
		if (live) {
			AL_CALL(alDeleteBuffers(1, buffer));
		}
	}
	*buffer = 0;
}

// One buffer of `count` samples from `first` on, widened to 16 bits when
// the sound is stored with one byte a sample.
static unsigned int S_OpenAL_UploadRange(const sfx_t *sfx, int first, int count)
{
	// Widened one-byte sounds take twice their size; the size stays an int.
	if (count > INT_MAX / 2) {
		count = INT_MAX / 2;
	}
	ALuint buffer = 0;
	AL_CALL(alGenBuffers(1, &buffer));
	if (!buffer) {
		return 0;
	}
	if (sfx->width == 1) {
		std::vector<short> wide(count);
		for (int i = 0; i < count; i++) {
			wide[i] = (short)((signed char)sfx->data[first + i] * 256);
		}
		AL_CALL(alBufferData(buffer, AL_FORMAT_MONO16, wide.data(), count * 2, SOUND_OUTPUT_RATE));
	} else {
		AL_CALL(alBufferData(buffer, AL_FORMAT_MONO16, sfx->data + (size_t)first * 2, count * 2, SOUND_OUTPUT_RATE));
	}
	return buffer;
}

void vexl2al_loadBuffers(sfx_t *sfx)
{
	// A looping slot may still name a sound that a registration pass freed.
	if (!sfx->data || sfx->length <= 0) {
		return;
	}
	const sfxInfo_t *info = &sfx_infos[sfx->info_index];
	// The loop points come from a sound-info file: an end outside the data
	// counts as the end, and a start that leaves no intro or no loop gives
	// one buffer.
	int end = info->loopend;
	if (end < 1 || end > sfx->length) {
		end = sfx->length;
	}
	const int start = info->loopstart;
	if (start < 1 || start > end - 1) {
		sfx->buffer = S_OpenAL_UploadRange(sfx, 0, end);
		sfx->buffer_layout = 2;
		sfx->loop_buffer = 0;
		return;
	}
	sfx->buffer = S_OpenAL_UploadRange(sfx, 0, start);
	sfx->loop_buffer = S_OpenAL_UploadRange(sfx, start, end - start);
	sfx->buffer_layout = 1;
}

void S_DeleteSfxBuffers(sfx_t *sfx)
{
	if (openal_initialized) {
		nukeBuffer(&sfx->buffer);
		nukeBuffer(&sfx->loop_buffer);
	}
	sfx->buffer = 0;
	sfx->loop_buffer = 0;
}

//
// Start-up and shutdown
//

static void S_OpenAL_ReleaseAll(void)
{
	for (channel_t &ch : channels) {
		nukeSource(&ch.source);
		ch = channel_t{};
		ch.state = AL_STOPPED;
	}
	for (dialogChannel_t &dc : dialog_channels) {
		nukeSource(&dc.source);
		nukeBuffer(&dc.buffer);
		dc = dialogChannel_t{};
		dc.state = AL_STOPPED;
	}
	for (songChannel_t &sc : song_channels) {
		nukeSource(&sc.source);
		nukeBuffer(&sc.buffer);
		sc = songChannel_t{};
	}
	_alutLoadMP3_BREM = nullptr;
	_alReverbScale_BREM = nullptr;
	_alReverbDelay_BREM = nullptr;
	if (al_context) {
		AL_CALL(alcSuspendContext(al_context));
		alcMakeContextCurrent(0);
		alcDestroyContext(al_context);
		al_context = 0;
	}
	if (al_device) {
		alcCloseDevice(al_device);
		al_device = nullptr;
	}
}

static int S_OpenAL_Fail(const char *message)
{
	Com_Printf("%s", message);
	S_OpenAL_ReleaseAll();
	return 0;
}

// A new source that clamps its gain to 0..1; 0 when the library made none.
static unsigned int S_OpenAL_NewSource(void)
{
	ALuint source = 0;
	alGenSources(1, &source);
	if (alGetError() != AL_NO_ERROR || !source) {
		return 0;
	}
	AL_CALL(alSourcef(source, AL_MIN_GAIN, 0.0f));
	AL_CALL(alSourcef(source, AL_MAX_GAIN, 1.0f));
	return source;
}

static void S_OpenAL_PrintString(const char *format, ALenum name)
{
	const char *text = alGetString(name);
	AL_CHECK();
	Com_Printf(format, text ? text : "");
}

int S_OpenAL_Init(int rate)
{
	if (openal_initialized) {
		Com_DPrintf("S_OpenAL_Init(): Called when sound is already initialized!\n");
		return 1;
	}
	if (!Cvar_VariableIntegerValue("s_initsound")) {
		return 1;
	}

	char spec[30];
	Com_sprintf(spec, sizeof(spec), "'( (sampling-rate %d ))", rate);
	al_device = alcOpenDevice(spec);
	if (!al_device) {
		return S_OpenAL_Fail("S_OpenAL_Init: Could not open device\n");
	}
	// Synchronous 0: the library mixes on its own thread.
	const ALint attributes[] = {ALC_FREQUENCY, rate, ALC_SYNC, 0, 0};
	al_context = alcCreateContext(al_device, attributes);
	if (!al_context) {
		return S_OpenAL_Fail("S_OpenAL_Init: Could not create context\n");
	}
	alcMakeContextCurrent(al_context);
	S_OpenAL_PrintString("AL_VENDOR: %s\n", AL_VENDOR);
	S_OpenAL_PrintString("AL_VERSION: %s\n", AL_VERSION);
	S_OpenAL_PrintString("AL_RENDERER: %s\n", AL_RENDERER);
	S_OpenAL_PrintString("AL_EXTENSIONS: %s\n", AL_EXTENSIONS);
	AL_CALL(alDistanceModel(AL_INVERSE_DISTANCE));
	alcProcessContext(al_context);

	for (dialogChannel_t &dc : dialog_channels) {
		dc = dialogChannel_t{};
		dc.state = AL_STOPPED;
	}

	_alutLoadMP3_BREM = (PFNalutLoadMP3_BREM)S_OpenAL_GetProc("alutLoadMP3_BREM");
	if (!_alutLoadMP3_BREM) {
		return S_OpenAL_Fail("alGetProcAddress() failed! Disabling sound...\n");
	}
	if (s_reverb->integer == 1) {
		_alReverbScale_BREM = (PFNalReverbScale_BREM)S_OpenAL_GetProc("alReverbScale_BREM");
		_alReverbDelay_BREM = (PFNalReverbDelay_BREM)S_OpenAL_GetProc("alReverbDelay_BREM");
		if (!_alReverbScale_BREM || !_alReverbDelay_BREM) {
			Com_Printf("Couldn't access reverb functions! Disabling reverb\n");
		}
	}

	for (channel_t &ch : channels) {
		ch = channel_t{};
		ch.state = AL_STOPPED;
		ch.source = S_OpenAL_NewSource();
		if (!ch.source) {
			return S_OpenAL_Fail("Couldn't generate sources! Disabling sound...\n");
		}
	}
	for (songChannel_t &sc : song_channels) {
		sc = songChannel_t{};
		sc.source = S_OpenAL_NewSource();
		if (!sc.source) {
			return S_OpenAL_Fail("Couldn't generate song channel sources! Disabling sound...\n");
		}
		alGenBuffers(1, &sc.buffer);
		if (alGetError() != AL_NO_ERROR || !sc.buffer) {
			return S_OpenAL_Fail("Couldn't generate song channel buffers! Disabling sound...\n");
		}
	}

	current_volume = s_volume->value;
	AL_CALL(alListenerf(AL_GAIN_LINEAR_BREM, current_volume));
	S_OpenAL_SetReverb(reverb_type, reverb_level);
	s_show_sounds = Cvar_Get("s_show_sounds", "0", 0);
	load_sfx_info();
	openal_initialized = 1;
	return 1;
}

void S_OpenAL_Shutdown(void)
{
	if (!openal_initialized) {
		return;
	}
	music_currentsong = -1;
	S_OpenAL_StopAllSounds(1);
	S_OpenAL_ResetLoopingSounds();
	for (int i = 0; i < MAX_SFX; i++) {
		nukeBuffer(&s_knownSfx[i].buffer);
		nukeBuffer(&s_knownSfx[i].loop_buffer);
	}
	S_OpenAL_ReleaseAll();
	s_fade = {0, 0.0f, 0.0f, 1.0f};
	sound_paused = 0;
	openal_initialized = 0;
}

//
// Starting sounds
//

int S_OpenAL_PickChannel(int entnum, int entchannel)
{
	if (entchannel < 0) {
		Com_Error(ERR_DROP, "S_OpenAL_PickChannel: entchannel < 0");
	}
	for (int i = 0; i < MAX_OPENAL_CHANNELS; i++) {
		const channel_t &ch = channels[i];
		if (entchannel != ENTCHANNEL_AUTO && ch.entnum == entnum && ch.entchannel == entchannel) {
			return i;
		}
		// A sound started earlier in this frame leaves its source initial
		// until the respatialisation plays it: the channel is taken.
		if (ch.state == AL_INITIAL) {
			continue;
		}
		const int state = S_OpenAL_SourceState(ch.source);
		if ((state == AL_STOPPED || state == AL_INITIAL) && ch.loop_state != 2) {
			return i;
		}
	}
	return -1;
}

// Attaches the sound's buffers by the way they were uploaded.
static void S_OpenAL_AttachBuffers(channel_t *ch, const sfx_t *sfx)
{
	const ALuint src = ch->source;
	switch (sfx->buffer_layout) {
	case 2:
		// Attaching resets the looping flag: such a sound plays once.
		ch->loop_state = 1;
		ch->stop_when_stale = 1;
		AL_CALL(alSourcei(src, AL_LOOPING, AL_TRUE));
		AL_CALL(alSourcei(src, AL_BUFFER, sfx->buffer));
		break;
	case 1:
		ch->stop_when_stale = 1;
		ch->loop_state = 2;
		AL_CALL(alSourcei(src, AL_LOOPING, AL_FALSE));
		AL_CALL(alSourcei(src, AL_BUFFER, sfx->buffer));
		AL_CALL(alSourceQueueBuffers(src, 1, &sfx->loop_buffer));
		break;
	default:
		ch->loop_state = 0;
		ch->stop_when_stale = 0;
		AL_CALL(alSourcei(src, AL_BUFFER, sfx->buffer));
		AL_CALL(alSourcei(src, AL_LOOPING, AL_FALSE));
		break;
	}
}

void S_OpenAL_StartSound(const vec3_t origin, int entnum, int entchannel, sfxHandle_t sfxHandle, float volume,
                         float minDist)
{
	if (!openal_initialized) {
		return;
	}
	sfx_t *sfx = &s_knownSfx[sfxHandle];
	if (!sfx->data || sfx->length <= 0) {
		return;
	}
	if (!sfx->buffer) {
		if (strstr(sfx->name, ".mp3")) {
			S_OpenAL_Start2DSound(origin, entnum, entchannel, sfx, volume, minDist);
			return;
		}
		vexl2al_loadBuffers(sfx);
		if (!sfx->buffer) {
			return;
		}
	}
	const sfxInfo_t *info = &sfx_infos[sfx->info_index];

	const int index = S_OpenAL_PickChannel(entnum, entchannel);
	if (index < 0) {
		Com_DPrintf("Couldn't find a free channel\n");
		return;
	}
	channel_t *ch = &channels[index];
	const ALuint src = ch->source;
	ch->entchannel = entchannel;
	const int sourceState = S_OpenAL_SourceState(src);
	if (sourceState == AL_PLAYING || sourceState == AL_PAUSED) {
		AL_CALL(alSourceStop(src));
	}
	ch->state = AL_INITIAL;
	ch->sfx = sfx;
	ch->loop_owned = 0;
	ch->stop_when_stale = 0;
	AL_CALL(alSourcef(src, AL_ROLLOFF_FACTOR, 1.0f));
	AL_CALL(alSourcei(src, AL_SOURCE_RELATIVE, AL_FALSE));
	ch->local = info->localsound;
	S_OpenAL_AttachBuffers(ch, sfx);

	ch->next_occlusion_check = 0.0f;
	const float mindist = minDist >= 0.0f ? minDist : info->mindist;
	ch->range = mindist * 64.0f;

	const float given = volume >= 0.0f ? volume : info->volume;
	if (entchannel == ENTCHANNEL_LOCAL) {
		AL_CALL(alSourcef(src, AL_ROLLOFF_FACTOR, 0.0f));
		ch->volume = given;
	} else {
		ch->volume = S_GetBaseVolume() * given;
		// In game units, as the sound-info files give it.
		AL_CALL(alSourcef(src, AL_REFERENCE_DISTANCE, mindist));
	}
	if (ch->volume > 1.0f) {
		ch->volume = 1.0f;
	} else if (ch->volume < 0.0f) {
		ch->volume = 0.0f;
	}
	AL_CALL(alSourcef(src, AL_GAIN_LINEAR_BREM, ch->volume));

	if (entnum == ENTITYNUM_NONE || entnum == -1) {
		static const vec3_t nowhere = {0, 0, 0};
		vexl2al_pos(origin ? origin : nowhere, ch->position);
		AL_CALL(alSourcefv(src, AL_POSITION, ch->position));
		ch->fixed_origin = 1;
		ch->entnum = 0;
	} else {
		ch->fixed_origin = 0;
		ch->entnum = entnum;
		// The given origin holds until the entity is next updated.
		if (origin) {
			vexl2al_pos(origin, ch->position);
		}
	}

	ch->state = AL_INITIAL;
	if (entchannel == ENTCHANNEL_LOCAL) {
		ch->state = AL_PLAYING;
		AL_CALL(alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE));
		AL_CALL(alSourcePlay(src));
	} else {
		AL_CALL(alSourcei(src, AL_SOURCE_RELATIVE, AL_FALSE));
	}
}

static void S_OpenAL_ClearDialogChannel(dialogChannel_t *dc)
{
	nukeSource(&dc->source);
	nukeBuffer(&dc->buffer);
	*dc = dialogChannel_t{};
	dc->state = AL_STOPPED;
}

void S_OpenAL_Start2DSound(const vec3_t, int entnum, int entchannel, sfx_t *sfx, float volume, float)
{
	if (!openal_initialized) {
		return;
	}
	if (entchannel == ENTCHANNEL_LOCAL) {
		for (dialogChannel_t &dc : dialog_channels) {
			if (dc.source && dc.entchannel == ENTCHANNEL_LOCAL) {
				const int state = S_OpenAL_SourceState(dc.source);
				if (state == AL_PLAYING || state == AL_PAUSED) {
					S_OpenAL_ClearDialogChannel(&dc);
				}
			}
		}
	}
	dialogChannel_t *dc = nullptr;
	for (dialogChannel_t &candidate : dialog_channels) {
		const int state = candidate.source ? S_OpenAL_SourceState(candidate.source) : AL_STOPPED;
		if (!candidate.source || state == AL_INITIAL || state == AL_STOPPED) {
			dc = &candidate;
			break;
		}
	}
	if (!dc) {
		Com_DPrintf("Couldn't find a free dialog channel!\n");
		return;
	}
	S_OpenAL_ClearDialogChannel(dc);

	// Nothing is recorded on the channel until the sound has decoded, so a
	// failure leaves it free and empty.
	ALuint source = S_OpenAL_NewSource();
	ALuint buffer = 0;
	AL_CALL(alGenBuffers(1, &buffer));
	const ALboolean decoded =
	    source && buffer && _alutLoadMP3_BREM && _alutLoadMP3_BREM(buffer, sfx->data, sfx->length);
	AL_CHECK();
	if (!decoded) {
		Com_Printf("Couldn't load MP3!\n");
		nukeSource(&source);
		nukeBuffer(&buffer);
		return;
	}
	dc->source = source;
	dc->buffer = buffer;
	dc->entchannel = entchannel;
	AL_CALL(alSourcei(source, AL_BUFFER, buffer));

	const sfxInfo_t *info = &sfx_infos[sfx->info_index];
	float gain;
	if (entchannel == ENTCHANNEL_LOCAL) {
		dc->volume = info->volume;
		gain = dc->volume;
	} else {
		dc->volume = volume >= 0.0f ? volume : info->volume;
		gain = S_GetBaseVolume() * dc->volume;
	}
	if (gain > 1.0f) {
		gain = 1.0f;
	}
	AL_CALL(alSourcef(source, AL_GAIN_LINEAR_BREM, gain));
	AL_CALL(alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f));
	AL_CALL(alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f));
	AL_CALL(alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE));
	dc->entnum = entnum;
	dc->state = AL_INITIAL;
	if (entchannel == ENTCHANNEL_LOCAL) {
		dc->state = AL_PLAYING;
		AL_CALL(alSourcePlay(source));
	}
	if (s_show_sounds->value > 0) {
		Com_DPrintf("%d - %s (vol %f)\n", CL_ServerTime(), sfx->name, volume);
	}
}

//
// Stopping sounds
//

void S_OpenAL_StopSound(int entnum, int entchannel)
{
	if (!openal_initialized) {
		return;
	}
	for (channel_t &ch : channels) {
		if (ch.entnum == entnum && ch.entchannel == entchannel) {
			if (s_show_sounds->value > 0) {
				Com_DPrintf("%d - stopped sound - %s\n", CL_ServerTime(), ch.sfx ? ch.sfx->name : "");
			}
			AL_CALL(alSourceStop(ch.source));
			ch.state = AL_STOPPED;
			return;
		}
	}
	for (dialogChannel_t &dc : dialog_channels) {
		if (dc.entnum == entnum && dc.entchannel == entchannel) {
			if (s_show_sounds->value > 0) {
				Com_DPrintf("%d - stopped dialog\n", CL_ServerTime());
			}
			if (dc.source) {
				AL_CALL(alSourceStop(dc.source));
			}
			dc.state = AL_STOPPED;
			return;
		}
	}
}

void S_OpenAL_StopAllSounds(int stopMusic)
{
	if (!openal_initialized || !s_soundStarted) {
		return;
	}
	S_OpenAL_StopLoopingSounds();
	for (channel_t &ch : channels) {
		if (ch.source && ch.state != AL_STOPPED) {
			AL_CALL(alSourceStop(ch.source));
			ch.state = AL_STOPPED;
		}
	}
	if (stopMusic) {
		MUSIC_FreeAllSongs();
	}
	for (dialogChannel_t &dc : dialog_channels) {
		if (dc.source) {
			AL_CALL(alSourceStop(dc.source));
			dc.state = AL_STOPPED;
		}
	}
}

//
// Respatialisation
//

// A deferred sound starts only within a quarter of its range; the range is
// in game units and the distance in audio-library units.
static int S_OpenAL_ShouldStart(const float position[3], const float listener[3], float range)
{
	const float d[3] = {position[0] - listener[0], position[1] - listener[1], position[2] - listener[2]};
	return sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) < 0.25f * range;
}

// Places a channel that follows its entity. 0 when the entity went stale
// and the sound stopped.
static int S_OpenAL_FollowEntity(channel_t *ch, float out[3])
{
	const soundEntity_t *ent = &s_entity[ch->entnum];
	if (ent->updated == s_placements + 1) {
		vexl2al_pos(ent->origin, ch->position);
	} else if (ch->stop_when_stale) {
		AL_CALL(alSourceStop(ch->source));
		ch->state = AL_STOPPED;
		return 0;
	}
	const float below = listener_position[1] - ch->position[1];
	if (ent->atListener ||
	    (ch->entnum == listener_number && ch->position[0] == listener_position[0] &&
	     ch->position[2] == listener_position[2] && below > 89.9f && below < 90.1f)) {
		VectorCopy(listener_position, out);
	} else {
		VectorCopy(ch->position, out);
	}
	return 1;
}

// At most once a second of game time: a wall between the entity and the
// listener halves the linear gain.
static void S_OpenAL_CheckOcclusion(channel_t *ch)
{
	const int t = CL_ServerTime() / 1000;
	if (!(t > ch->next_occlusion_check)) {
		return;
	}
	trace_t trace;
	CM_BoxTrace(&trace, s_entity[ch->entnum].origin, listener_origin, nullptr, nullptr, 0, CONTENTS_SOLID, 0);
	const float ambient = ch->loop_state ? s_ambient_volume_level : 1.0f;
	if (trace.fraction < 1.0f && trace.entityNum != listener_number) {
		AL_CALL(alSourcef(ch->source, AL_GAIN_LINEAR_BREM, S_GetBaseVolume() * 0.5f * ch->volume * ambient));
	} else {
		AL_CALL(alSourcef(ch->source, AL_GAIN, S_GetBaseVolume() * ch->volume * ambient));
	}
	ch->next_occlusion_check = t + 0.5f;
}

static void S_OpenAL_RespatializeChannel(channel_t *ch)
{
	const ALuint src = ch->source;
	if (ch->sfx && ch->state == AL_PLAYING && ch->loop_state == 2) {
		ALint current = 0;
		AL_CALL(alGetSourceiv(src, AL_BUFFER, &current));
		if ((ALuint)current == ch->sfx->loop_buffer) {
			// The intro has ended; the loop part now repeats.
			AL_CALL(alSourcei(src, AL_LOOPING, AL_TRUE));
			ch->loop_state = 3;
		}
	}
	if (!S_OpenAL_SourcePlaying(src) && ch->state != AL_INITIAL) {
		return;
	}
	if (ch->loop_owned) {
		return;
	}

	float position[3];
	if (ch->fixed_origin) {
		VectorCopy(ch->position, position);
		AL_CALL(alSourcefv(src, AL_POSITION, position));
	} else if (ch->local) {
		AL_CALL(alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE));
		AL_CALL(alSource3f(src, AL_POSITION, 0.0f, 0.0f, 0.0f));
		VectorCopy(listener_position, position);
	} else {
		if (!S_OpenAL_FollowEntity(ch, position)) {
			return;
		}
		AL_CALL(alSourcefv(src, AL_POSITION, position));
	}

	S_OpenAL_CheckOcclusion(ch);

	if (ch->state == AL_INITIAL) {
		if (S_OpenAL_ShouldStart(position, listener_position, ch->range)) {
			AL_CALL(alSourcePlay(src));
			ch->state = AL_PLAYING;
		} else {
			AL_CALL(alSourceStop(src));
			ch->state = AL_STOPPED;
		}
	}
}

void S_OpenAL_Respatialize(int entnum, const vec3_t origin, vec3_t axis[3])
{
	if (!openal_initialized || CL_InSaveShot()) {
		return;
	}
	listener_number = entnum;
	VectorCopy(origin, listener_origin);
	vexl2al_pos(origin, listener_position);
	AL_CALL(alListenerfv(AL_POSITION, listener_position));
	AL_CALL(alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f));
	// The view's own forward and up, mapped as positions are: the audio
	// library reads them as the API defines them and places its speakers
	// in the listener's own axes (_alcSpeakerMove in
	// audio/alc/alc_speaker.cpp), its right speaker along at x up, which
	// is then the view's right at every heading and pitch. The two halves
	// are right only as a pair. Sending the x components of the three axes
	// instead is right only with a library that turns its speakers by the
	// angles of at and up. With this one, level, it mirrors every heading
	// within 45 degrees of the y axis (yaw 45 to 135 and 225 to 315) and
	// puts a sound to the side in neither ear at the diagonals themselves;
	// pitched up or down the mirrored band narrows (yaw 50 to 130 and 230
	// to 310 at 45 degrees).
	float orientation[6];
	vexl2al_axes(axis[0], 1.0f, orientation);
	vexl2al_axes(axis[2], 1.0f, orientation + 3);
	AL_CALL(alListenerfv(AL_ORIENTATION, orientation));

	for (channel_t &ch : channels) {
		S_OpenAL_RespatializeChannel(&ch);
	}

	for (dialogChannel_t &dc : dialog_channels) {
		if (!dc.source || (dc.state != AL_INITIAL && !S_OpenAL_SourcePlaying(dc.source))) {
			continue;
		}
		float gain = S_GetBaseVolume() * dc.volume * 1.5f;
		if (gain > 1.0f) {
			gain = 1.0f;
		}
		AL_CALL(alSourcef(dc.source, AL_GAIN_LINEAR_BREM, gain));
		if (dc.state == AL_INITIAL) {
			dc.state = AL_PLAYING;
			AL_CALL(alSourcePlay(dc.source));
		}
	}

	S_OpenAL_AddLoopSounds();
	reverb_changed = 0;
}

void S_OpenAL_SetReverb(int type, float level)
{
	reverb_type = type;
	reverb_level = level;
	reverb_changed = 1;
}

//
// Pause and the frame update
//

void S_PauseSound(void)
{
	sound_paused = 1;
	for (channel_t &ch : channels) {
		if (S_OpenAL_SourcePlaying(ch.source)) {
			AL_CALL(alSourcePause(ch.source));
			ch.state = AL_PAUSED;
		}
	}
	for (dialogChannel_t &dc : dialog_channels) {
		if (dc.source && S_OpenAL_SourcePlaying(dc.source)) {
			AL_CALL(alSourcePause(dc.source));
			dc.state = AL_PAUSED;
		}
	}
}

void S_UnpauseSound(void)
{
	for (channel_t &ch : channels) {
		if (ch.state == AL_PAUSED) {
			AL_CALL(alSourcePlay(ch.source));
			ch.state = AL_PLAYING;
		}
	}
	for (dialogChannel_t &dc : dialog_channels) {
		if (dc.source && dc.state == AL_PAUSED) {
			AL_CALL(alSourcePlay(dc.source));
			dc.state = AL_PLAYING;
		}
	}
	sound_paused = 0;
}

static void S_OpenAL_UpdateVolume(void)
{
	if (!s_volume->modified) {
		return;
	}
	if (s_volume->value > 1.0f) {
		Cvar_Set("s_volume", "1.0");
	} else if (s_volume->value < 0.0f) {
		Cvar_Set("s_volume", "0.0");
	}
	s_volume->modified = qfalse;
	current_volume = s_volume->value;
	AL_CALL(alListenerf(AL_GAIN_LINEAR_BREM, current_volume));
}

static int S_OpenAL_CountPlaying(void)
{
	int count = 0;
	for (const channel_t &ch : channels) {
		count += S_OpenAL_SourcePlaying(ch.source);
	}
	for (const dialogChannel_t &dc : dialog_channels) {
		count += dc.source && S_OpenAL_SourcePlaying(dc.source);
	}
	for (const songChannel_t &sc : song_channels) {
		count += S_OpenAL_SourcePlaying(sc.source);
	}
	return count;
}

void S_OpenAL_Update(void)
{
	if (!openal_initialized) {
		return;
	}
	S_SetGlobalAmbientVolumeLevel(CL_PlayerStat(STAT_CINEMATIC) ? s_cinema_ambient_volume->value : 1.0f);

	const int paused = Cvar_VariableIntegerValue("paused");
	if (paused && !sound_paused) {
		S_PauseSound();
	} else if (!paused && sound_paused) {
		S_UnpauseSound();
	}

	if (s_fade.active) {
		// A fade shorter than the clock can tell (below a millisecond)
		// is over at once: the division would give no number.
		const float elapsed = (float)CL_RealTime() - s_fade.start, span = s_fade.end - s_fade.start;
		s_fade.base_volume = elapsed >= span ? 0.0f : 1.0f - elapsed / span;
		if (s_fade.base_volume < 0.0f) {
			s_fade.base_volume = 0.0f;
		}
		music_volume_changed = 1;
	}

	S_OpenAL_UpdateVolume();

	if (s_reverb->modified) {
		s_reverb->modified = qfalse;
	}
	if (s_show_cpu->integer == 1) {
		Com_Printf("s_show_cpu not supported in OpenAL driver. Setting Cvar to 0...\n");
		Cvar_Set("s_show_cpu", "0");
	}
	if (s_show_num_active_sounds->integer == 1) {
		Com_DPrintf("Number of active sounds = %d\n", S_OpenAL_CountPlaying());
	}

	Music_Update();
	S_OpenAL_RemoveStaleLoopSounds();
}

void S_DumpInfo(void)
{
	if (!openal_initialized) {
		return;
	}
	for (int i = 0; i < MAX_OPENAL_CHANNELS; i++) {
		if (channels[i].sfx && S_OpenAL_SourcePlaying(channels[i].source)) {
			Com_Printf("channel %d - %s\n", i, channels[i].sfx->name);
		}
	}
}
