#include "audio/al_spool.h"

void spool_init(source_pool *spool)
{
	*spool = {};
}

void _alDestroySources(source_pool *spool)
{
	*spool = {};
}
