#include "audio/al_listen.h"

void _alInitListener(al_listener_rec *listener)
{
	*listener = {};
	listener->orientation[2] = -1.0f;
	listener->orientation[4] = 1.0f;
	listener->gain = 1.0f;
}

void _alDestroyListener(void) {}
