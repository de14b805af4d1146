// The filter chain: each period a playing source's next block passes the
// context's time-filter table, which resamples it, adds reverb and works
// out a gain per speaker.
#pragma once

#include "audio/al_distance.h"
#include "audio/alext_public.h"

// One entry of a context's time-filter table; an entry without an
// operation ends the table.
struct time_filter_slot {
	char name[16];
	time_filter filter;
};

constexpr int _ALC_MAX_FILTERS = 8;
constexpr int _ALC_MAX_CHANNELS = 6;

// Per-speaker work arrays of the filter chain, and the byte size they all have.
extern ALshort *f_buffers[_ALC_MAX_CHANNELS];
extern ALuint f_buffers_size;

// The resampling table: row i plays at the rate i / unit.
struct pitch_table_t {
	ALuint steps;
	ALuint unit;
	ALuint length;       // samples per row built so far, 0 = unbuilt
	ALint *offsets;      // steps x length
	ALfloat *fractions;  // steps x length
};
extern pitch_table_t pitch_table;

void _alInitTimeFilters(time_filter_slot *table);
void _alDestroyFilters(void);
// One source's pass for one period: the mixer holds the mix-buffer lock
// and the source's lock.
void _alApplyFilters(ALint cid, ALuint sid);
void _alBuildPitchTable(ALuint n);

ALfloat _alDistanceGain(const ALfloat *p, ALfloat maxdist, ALfloat refdist, ALfloat gain, ALfloat rolloff,
                        const ALfloat *q, al_distance_func model);
ALfloat _alDopplerRatio(const ALfloat *lpos, const ALfloat *lvel, const ALfloat *spos, const ALfloat *svel,
                        ALfloat factor, ALfloat velocity);

void alf_tdoppler(ALint cid, al_source_rec *src, al_buffer_rec *buf, ALshort **chans, ALuint nc, ALuint len);
void alf_tpitch(ALint cid, al_source_rec *src, al_buffer_rec *buf, ALshort **chans, ALuint nc, ALuint len);
void alf_da(ALint cid, al_source_rec *src, al_buffer_rec *buf, ALshort **chans, ALuint nc, ALuint len);
void alf_reverb(ALint cid, al_source_rec *src, al_buffer_rec *buf, ALshort **chans, ALuint nc, ALuint len);
void alf_coning(ALint cid, al_source_rec *src, al_buffer_rec *buf, ALshort **chans, ALuint nc, ALuint len);
void alf_minmax(ALint cid, al_source_rec *src, al_buffer_rec *buf, ALshort **chans, ALuint nc, ALuint len);
void alf_listenergain(ALint cid, al_source_rec *src, al_buffer_rec *buf, ALshort **chans, ALuint nc, ALuint len);
