// State shared by the movement's own files. One movement runs at a time on
// the calling thread, so the record being moved and the step's locals are
// globals. They are hidden from the dynamic symbol table: a module that
// keeps globals of the same names must never bind to these.
#pragma once

#include "world/bg_public.h"

#define PM_HIDDEN __attribute__((visibility("hidden")))

// Locals of one movement step, cleared at its start.
typedef struct {
	vec3_t forward, left, up;              // of the view angles
	vec3_t flat_forward, flat_left, flat_up;  // of the yaw alone
	float frametime;                       // seconds
	int msec;

	qboolean walking;      // standing on walkable ground
	qboolean groundPlane;  // touching some plane below, walkable or not
	trace_t groundTrace;

	float impactSpeed;     // the hardest hit into a plane during the step

	vec3_t previous_origin;
	vec3_t previous_velocity;
	int previous_waterlevel;
} pml_t;

extern pmove_t *pm PM_HIDDEN;
extern pml_t pml PM_HIDDEN;
extern int c_pmove PM_HIDDEN;  // steps since start-up, for the debug messages

// Runs the record's trace callback with the movement's usual arguments:
// the player's hull, ignoring the player, the record's mask, as a capsule.
void PM_Trace(trace_t *results, const vec3_t start, const vec3_t end) PM_HIDDEN;
// The same with an explicit entity to ignore.
void PM_TraceIgnoring(trace_t *results, const vec3_t start, const vec3_t end, int passEntityNum) PM_HIDDEN;

inline qboolean PM_NoGravity(void)
{
	return (pm->ps->pm_flags & PMF_NO_GRAVITY) ? qtrue : qfalse;
}
