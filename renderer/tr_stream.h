// The line drawer of the debug number: the renderer's debug lines, or a
// recorder in tests.
#pragma once

#include "common/q_math.h"

extern void (*r_debugNumberLine)(const vec3_t start, const vec3_t end, float r, float g, float b, float alpha);
