// The filter chain's shared state.
#pragma once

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

void _alInitTimeFilters(time_filter_slot *table);
void _alDestroyFilters(void);
