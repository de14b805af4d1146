// Trajectories and player movement, shared with the game and client-game
// modules: the server moves players with this code when it runs a user
// command, and the client-game module runs the same code to predict the
// local player, so both must reach identical results from identical input.
// The executable exports it by name and never calls it itself.
#pragma once

#include <cstddef>

#include "common/entity_state.h"
#include "common/q_shared.h"
#include "world/cm_public.h"

// Contents that count as water for the water level.
#ifndef MASK_WATER
#define MASK_WATER (CONTENTS_WATER | CONTENTS_LAVA | CONTENTS_SLIME)
#endif

#define MAXTOUCH 32  // entities one movement step remembers touching

// Movement constants. Changing any of them changes how every client
// predicts, so they are part of the module interface.
#define PM_STEP_HEIGHT 31.0f     // the highest ledge walked up or down
#define PM_MIN_WALK_NORMAL 0.7f  // flatter ground than this is walkable
#define PM_OVERCLIP 1.001f       // pushes a clipped velocity just off the plane
#define PM_GROUND_PROBE 0.25f    // how far below the origin ground is sought
#define PM_MAX_STEP_MSEC 50      // Pmove cuts a command into steps this long
#define PM_MAX_CATCHUP_MSEC 1000 // a command never runs more than this
#define PM_TERMINAL_VELOCITY 1200.0f

// Player-state slots and command buttons the movement reads.
#define PM_STAT_HEALTH 0       // stats[]: 0 or less is dead
#define PM_STAT_RUNBONUS 6     // stats[]: at 90 or more a long run is faster
#define PM_RUNBONUS_MIN 90
#define PM_RUNBONUS_MSEC 1200  // run this long before the bonus applies
#define PM_RUNBONUS_SCALE 1.35f
#define PM_BUTTON_RUN 0x8      // with forward-only input counts the run time
#define PM_BUTTON_HOLD 0x40    // clears the other buttons and the movement

// entityState_t.eType of the point that stands in a mirror's plane: the
// client-game module puts it in the scene as the mirror's portal entity,
// without which the renderer draws no mirror view through the panel.
#define ET_MIRROR 1

// Hull and eye heights.
#define PM_HULL_HALFWIDTH 15
#define PM_HULL_HEIGHT 96
#define PM_HULL_DUCKED_HEIGHT 49
#define PM_HULL_DEAD_HEIGHT 32
#define PM_HULL_RAISED_MINS 49
#define PM_VIEWHEIGHT 90
#define PM_VIEWHEIGHT_DUCKED 45

// pm_type
typedef enum {
	PM_NORMAL,  // walking, swimming, falling
	PM_NOCLIP,  // flies through everything
	PM_DEAD     // no input; slides to a stop
} pmtype_t;

// pm_flags
#define PMF_DUCKED 0x1
#define PMF_TIME_NOFRICTION 0x4  // no ground friction, weak control, gravity while walking
#define PMF_TIME_WATERJUMP 0x8   // jumping out of water
#define PMF_FROZEN 0x40          // neither view nor position changes
#define PMF_NO_MOVE 0x200        // the view turns, the position stays
#define PMF_RAISED_MINS 0x400    // hull bottom raised
#define PMF_STUCK_JUMP 0x800     // hopping free of a spot the player stuck on
#define PMF_NO_GRAVITY 0x2000    // the slide moves of walk, air and jump moves ignore gravity
#define PMF_TIMER_MASK 0x81e     // cleared with pm_time when a timed move ends

// pmoveEvent: the last event a movement raised; the caller clears it.
typedef enum {
	PMEV_NONE,
	PMEV_LAND_1,  // landings, by rising impact
	PMEV_LAND_2,
	PMEV_LAND_3,
	PMEV_LAND_4,
	PMEV_TERMINAL_VELOCITY,
	PMEV_WATER_ENTER,
	PMEV_WATER_LEAVE,
	PMEV_HEAD_UNDER,
	PMEV_HEAD_OUT
} pmoveEvent_t;

typedef void (*pmTrace_t)(trace_t *results, const vec3_t start, const vec3_t mins, const vec3_t maxs,
                          const vec3_t end, int passEntityNum, int contentMask, int capsule);
typedef int (*pmPointContents_t)(const vec3_t point, int passEntityNum);
// Nonzero lets the slide move try the same bump again (the blocker moved).
typedef int (*pmPushBlocker_t)(int entityNum, const vec3_t start, const vec3_t end);

// The record a module fills for each movement. The field order is the
// interface; the modules built for this engine see natural pointer sizes.
typedef struct pmove_s {
	playerState_t *ps;  // moved in place
	usercmd_t cmd;
	int tracemask;      // contents every trace stops at
	int debugLevel;     // nonzero prints the movement's debug messages
	int reserved0;

	int numtouch;       // entities touched in this step
	int touchents[MAXTOUCH];
	int reserved1;

	int stepped;        // set when the move stepped up or down; the caller clears it
	int pmoveEvent;     // the last pmoveEvent_t raised; the caller clears it

	vec3_t mins, maxs;  // hull, set every step

	int watertype;
	int waterlevel;     // 0 dry, 1 feet, 2 waist, 3 head

	pmTrace_t trace;
	pmPointContents_t pointcontents;
	pmPushBlocker_t pushBlocker;  // may be NULL
} pmove_t;

// Past the player-state pointer the layout is the interface's, on any build.
static_assert(offsetof(pmove_t, cmd) == sizeof(playerState_t *));
static_assert(offsetof(pmove_t, touchents) - offsetof(pmove_t, cmd) == 40 - 4);
static_assert(offsetof(pmove_t, stepped) - offsetof(pmove_t, cmd) == 172 - 4);
static_assert(offsetof(pmove_t, mins) - offsetof(pmove_t, cmd) == 180 - 4);
static_assert(offsetof(pmove_t, waterlevel) - offsetof(pmove_t, cmd) == 208 - 4);
static_assert(offsetof(pmove_t, trace) - offsetof(pmove_t, waterlevel) == 4);

// Position and velocity of a trajectory at a time (ms). An unknown
// trajectory type is a drop error.
Q_EXPORT void EvaluateTrajectory(const trajectory_t *tr, int atTime, vec3_t result);
Q_EXPORT void EvaluateTrajectoryDelta(const trajectory_t *tr, int atTime, vec3_t result);

// Runs the command in pm->cmd, in steps of at most 50 ms, on pm->ps.
Q_EXPORT void Pmove(pmove_t *pm);
// One step: from ps->commandTime to cmd.serverTime.
Q_EXPORT void PmoveSingle(pmove_t *pm);
// Refreshes the hull and the ground information without running a command.
Q_EXPORT void Pmove_GroundTrace(pmove_t *pm);

// Pieces the modules may call directly; they work on the record of the step
// being run (the last one handed to Pmove, PmoveSingle or Pmove_GroundTrace).
Q_EXPORT int PM_VexlSlideMove(void);
Q_EXPORT void PM_StepMove(void);
Q_EXPORT int PM_SlideMove(int gravity);
Q_EXPORT void PM_StepSlideMove(int gravity);
Q_EXPORT void PM_ClipVelocity(const vec3_t in, const vec3_t normal, vec3_t out, float overbounce);
Q_EXPORT void PM_AddTouchEnt(int entityNum);
