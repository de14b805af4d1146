#include "audio/al_filter.h"

#include <cstring>

ALshort *f_buffers[_ALC_MAX_CHANNELS];
ALuint f_buffers_size;

void _alInitTimeFilters(time_filter_slot *table)
{
	memset(table, 0, sizeof(time_filter_slot) * _ALC_MAX_FILTERS);
}

void _alDestroyFilters(void) {}
