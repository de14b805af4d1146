// Looping sounds: re-submitted by the client-game module every frame into
// slots that live across frames, played on the ordinary channels, with all
// stationary instances of one sound merged into a single channel.
#include <cmath>

#include "common/common.h"
#include "common/cvar.h"
#include "unix/linux_openal.h"

loopSound_t loop_sounds[MAX_LOOP_SOUNDS];
int next_looping_warning;
// Said once per sound start: a module can send the same loop every frame.
static bool loop_out_of_range_reported;

void S_OpenAL_ClearLoopingSounds(void)
{
	if (!openal_initialized) {
		return;
	}
	for (loopSound_t &slot : loop_sounds) {
		slot.in_use = 0;
	}
}

// The slot that continues last frame's instance of the sound, else a free
// one; NULL when every slot is taken this frame.
static loopSound_t *S_OpenAL_LoopSlot(const sfx_t *sfx)
{
	for (loopSound_t &slot : loop_sounds) {
		if (slot.sfx == sfx && !slot.in_use) {
			return &slot;
		}
	}
	for (loopSound_t &slot : loop_sounds) {
		if (!slot.sfx && !slot.in_use) {
			return &slot;
		}
	}
	return nullptr;
}

void S_OpenAL_AddLoopingSound(const vec3_t origin, const vec3_t velocity, sfxHandle_t sfxHandle, float volume,
                              float minDist)
{
	if (!openal_initialized) {
		return;
	}
	sfx_t *sfx = &s_knownSfx[sfxHandle];
	if (sfx->length == 0) {
		return;
	}
	loopSound_t *slot = S_OpenAL_LoopSlot(sfx);
	if (!slot) {
		if (CL_RealTime() >= next_looping_warning) {
			Com_DPrintf("Too many looping sounds\n");
			next_looping_warning = CL_RealTime() + 1000;
		}
		return;
	}
	slot->origin[0] = -origin[1];
	slot->origin[1] = origin[2];
	slot->origin[2] = -origin[0];
	slot->sfx = sfx;
	slot->in_use = 1;
	slot->volume = volume;
	slot->min_distance = minDist;
	slot->stationary = velocity[0] == 0.0f && velocity[1] == 0.0f && velocity[2] == 0.0f;
	if (!slot->stationary) {
		return;
	}
	// Every stationary instance of a sound shares the channel of the one
	// already playing.
	for (const loopSound_t &other : loop_sounds) {
		if (&other != slot && other.in_use && other.sfx == sfx && other.playing) {
			slot->playing = other.playing;
			slot->channel = other.channel;
		}
	}
}

static float S_OpenAL_LoopMinDistance(const loopSound_t *slot)
{
	return slot->min_distance == -1.0f ? sfx_infos[slot->sfx->info_index].mindist : slot->min_distance;
}

// The instance's gain at its distance from the listener (game units).
static float S_OpenAL_LoopGain(loopSound_t *slot, const float listener[3])
{
	const float md = S_OpenAL_LoopMinDistance(slot);
	const float range = md * 64.0f;
	float v = slot->volume == -1.0f ? sfx_infos[slot->sfx->info_index].volume : slot->volume;
	v *= s_ambient_volume_level;
	VectorSubtract(slot->origin, listener, slot->direction);
	const float d = VectorLength(slot->direction);
	if (d <= md) {
		slot->gain = v;
	} else if (d > md && d < range) {
		slot->gain = v * md / d;
	} else {
		slot->gain = 0.0f;
	}
	return slot->gain;
}

// Sets `playing` and `channel` on the slot, or on every slot of its sound
// when the slot stands for all of them.
static void S_OpenAL_MarkLoop(loopSound_t *slot, int playing, int channel)
{
	if (!slot->stationary) {
		slot->playing = playing;
		slot->channel = channel;
		return;
	}
	const sfx_t *sfx = slot->sfx;
	for (loopSound_t &other : loop_sounds) {
		if (other.sfx == sfx) {
			other.playing = playing;
			other.channel = channel;
		}
	}
}

static void S_OpenAL_StopLoopChannel(channel_t *ch, const sfx_t *sfx)
{
	if (s_show_sounds->value > 0) {
		Com_DPrintf("%d - stopped loop - %s\n", CL_ServerTime(), sfx->name);
	}
	AL_CALL(alSourceStop(ch->source));
	ch->sfx = nullptr;
	ch->state = AL_STOPPED;
}

// Places, gains and distances that are finite as given can leave the range
// the library takes once scaled, summed and normalised (a distance near
// the largest float, a negative one): such a loop is silent, not an error
// of the library's.
static bool S_OpenAL_LoopFitsLibrary(const float position[3], float gain, float md)
{
	const float reference = md / OPENAL_UNITS;
	if (std::isfinite(position[0]) && std::isfinite(position[1]) && std::isfinite(position[2]) && gain >= 0.0f &&
	    gain <= 1.0f && std::isfinite(reference) && reference >= 0.0f) {
		return true;
	}
	if (!loop_out_of_range_reported) {
		loop_out_of_range_reported = true;
		Com_DPrintf("S_AddLoopingSound: a looping sound out of the audio library's range silenced\n");
	}
	return false;
}

static void S_OpenAL_StartLoop(loopSound_t *slot, const float position[3], float gain, float md)
{
	sfx_t *sfx = slot->sfx;
	const int index = S_OpenAL_PickChannel(0, 0);
	if (index < 0) {
		Com_DPrintf("Couldn't find a free channel\n");
		return;
	}
	if (s_show_sounds->value > 0) {
		Com_DPrintf("%d - started loop - %s\n", CL_ServerTime(), sfx->name);
	}
	channel_t *ch = &channels[index];
	const ALuint src = ch->source;
	if (S_OpenAL_SourceState(src) == AL_PLAYING) {
		AL_CALL(alSourceStop(src));
	}
	if (!sfx->buffer) {
		vexl2al_loadBuffers(sfx);
		if (!sfx->buffer) {
			return;
		}
	}
	// The channel may come from a local sound: place the loop in the world
	// and let the library attenuate it.
	AL_CALL(alSourcei(src, AL_SOURCE_RELATIVE, AL_FALSE));
	AL_CALL(alSourcef(src, AL_ROLLOFF_FACTOR, 1.0f));
	AL_CALL(alSourcefv(src, AL_POSITION, position));
	ch->entnum = 0;
	ch->entchannel = 0;
	ch->sfx = sfx;
	ch->fixed_origin = 1;
	ch->loop_owned = 1;
	ch->state = AL_PLAYING;
	switch (sfx->buffer_layout) {
	case 2:
		AL_CALL(alSourcei(src, AL_BUFFER, sfx->buffer));
		AL_CALL(alSourcei(src, AL_LOOPING, AL_TRUE));
		ch->loop_state = 1;
		break;
	case 1:
		AL_CALL(alSourcei(src, AL_LOOPING, AL_FALSE));
		AL_CALL(alSourcei(src, AL_BUFFER, sfx->buffer));
		AL_CALL(alSourceQueueBuffers(src, 1, &sfx->loop_buffer));
		ch->loop_state = 2;
		break;
	default:
		AL_CALL(alSourcei(src, AL_BUFFER, sfx->buffer));
		AL_CALL(alSourcei(src, AL_LOOPING, AL_FALSE));
		ch->loop_state = 0;
		break;
	}
	ch->volume = gain;
	AL_CALL(alSourcef(src, AL_GAIN_LINEAR_BREM, gain));
	AL_CALL(alSourcef(src, AL_REFERENCE_DISTANCE, md / OPENAL_UNITS));
	AL_CALL(alSourcePlay(src));
	S_OpenAL_MarkLoop(slot, 1, index);
}

static void S_OpenAL_ProcessLoop(loopSound_t *slot, const float listener[3])
{
	const sfx_t *sfx = slot->sfx;
	const sfxInfo_t *info = &sfx_infos[sfx->info_index];
	const float md = S_OpenAL_LoopMinDistance(slot);
	float total;
	float position[3];
	float gain;

	if (!slot->stationary) {
		slot->handled = 1;
		total = S_OpenAL_LoopGain(slot, listener);
		VectorCopy(slot->origin, position);
		gain = S_GetBaseVolume();
	} else {
		float sum = 0.0f;
		float max = 0.0f;
		for (loopSound_t &other : loop_sounds) {
			if (other.sfx == sfx) {
				other.handled = 1;
				const float g = S_OpenAL_LoopGain(&other, listener);
				sum += g;
				if (g > max) {
					max = g;
				}
			}
		}
		total = info->maxfactor >= 1.0f ? fminf(sum, max * info->maxfactor) : sum;
		// The instances pull the sound towards themselves by their share of
		// the total; an inaudible total weighs nothing.
		vec3_t direction = {0, 0, 0};
		if (total > 0.0f) {
			for (loopSound_t &other : loop_sounds) {
				if (other.sfx == sfx && other.gain > 0.0f) {
					VectorNormalize(other.direction);
					VectorMA(direction, other.gain / total, other.direction, direction);
				}
			}
		}
		VectorNormalize(direction);
		VectorMA(listener, 0.5f * md, direction, position);
		gain = S_GetBaseVolume() * fminf(total, 1.0f);
	}
	for (float &p : position) {
		p /= OPENAL_UNITS;
	}

	if (total > 0.0f && S_OpenAL_LoopFitsLibrary(position, gain, md)) {
		if (!slot->playing) {
			S_OpenAL_StartLoop(slot, position, gain, md);
			return;
		}
		channel_t *ch = &channels[slot->channel];
		if (ch->sfx != sfx) {
			// Another sound took the channel; start again next frame.
			slot->playing = 0;
			return;
		}
		AL_CALL(alSourcefv(ch->source, AL_POSITION, position));
		ch->volume = gain;
		AL_CALL(alSourcef(ch->source, AL_GAIN_LINEAR_BREM, gain));
		AL_CALL(alSourcef(ch->source, AL_REFERENCE_DISTANCE, md / OPENAL_UNITS));
	} else if (slot->playing) {
		S_OpenAL_StopLoopChannel(&channels[slot->channel], sfx);
		S_OpenAL_MarkLoop(slot, 0, slot->channel);
	}
}

void S_OpenAL_AddLoopSounds(void)
{
	if (!openal_initialized) {
		return;
	}
	float listener[3];
	AL_CALL(alGetListenerfv(AL_POSITION, listener));
	for (float &l : listener) {
		l *= OPENAL_UNITS;
	}
	for (loopSound_t &slot : loop_sounds) {
		slot.handled = 0;
	}
	for (loopSound_t &slot : loop_sounds) {
		if (slot.sfx && !slot.handled) {
			S_OpenAL_ProcessLoop(&slot, listener);
		}
	}
}

void S_OpenAL_RemoveStaleLoopSounds(void)
{
	if (!openal_initialized) {
		return;
	}
	for (loopSound_t &slot : loop_sounds) {
		if (!slot.playing || slot.in_use) {
			continue;
		}
		int shared = 0;
		if (slot.stationary) {
			for (const loopSound_t &other : loop_sounds) {
				shared |= other.sfx == slot.sfx && other.in_use;
			}
		}
		channel_t *ch = &channels[slot.channel];
		if (!shared && ch->sfx == slot.sfx) {
			S_OpenAL_StopLoopChannel(ch, slot.sfx);
		}
		slot.sfx = nullptr;
		slot.playing = 0;
	}
}

void S_OpenAL_StopLoopingSounds(void)
{
	if (!openal_initialized) {
		return;
	}
	for (loopSound_t &slot : loop_sounds) {
		slot.sfx = nullptr;
		slot.playing = 0;
		slot.in_use = 0;
	}
}

void S_OpenAL_ResetLoopingSounds(void)
{
	if (!openal_initialized) {
		return;
	}
	loop_out_of_range_reported = false;
	for (loopSound_t &slot : loop_sounds) {
		slot.playing = 0;
	}
}
