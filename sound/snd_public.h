// The sound system's entry points that the rest of the engine calls.
#pragma once

#include "common/q_shared.h"

void S_Init(qboolean full);
