// What the pointer layer and the call log share: the driver's own entry
// points (written only by ZGL_Init) and the log's state.
#pragma once

#include <cstdio>

#include "renderer/qgl.h"

#define QGL_ENTRY(ret, name, params, args) extern ret(*dll##name) params;
#include "renderer/qgl_list.h"
#undef QGL_ENTRY

typedef struct {
	FILE *logFile;  // "gl.log", open from the first logging period on
} glwstate_t;

extern glwstate_t glw_state;

// Points the public pointers back at the driver.
void ZGL_BindDriver(void);
