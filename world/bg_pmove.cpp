// Player movement: runs a user command on a player state. The same code
// runs on the server and, for prediction, in the client-game module, so it
// reads nothing but the record it is handed and its callbacks.
#include "common/common.h"
#include "world/bg_local.h"

pmove_t *pm;
pml_t pml;
int c_pmove;

#define PM_ACCELERATE 10.0f
#define PM_AIR_ACCELERATE 2.0f
#define PM_SLICK_ACCELERATE 2.0f
#define PM_WATER_ACCELERATE 6.0f
#define PM_FRICTION 6.0f
#define PM_SLICK_FRICTION 0.25f
#define PM_NOCLIP_FRICTION 9.0f
#define PM_STOP_SPEED 50.0f  // friction never works on less than this speed
#define PM_SLIME_FRICTION_SCALE 5.0f
#define PM_DUCKED_SCALE 0.25f
#define PM_SWIM_SCALE 0.5f
#define PM_WATER_SINK_SPEED 60.0f
#define PM_SLIME_SINK_SPEED 10.0f
#define PM_DEAD_SLOWDOWN 20.0f
#define PM_TIMED_MOVE_MSEC 2000
#define PM_PITCH_LIMIT 16000  // about 87.9 degrees in angle units
#define PM_RUNTIME_MAX 32767

// The two feet, in the yaw's frame (forward, left), and the box traced below each.
static const vec3_t pm_footOffsets[2] = {{-5.253009796f, -3.1088500f, 0}, {-0.123710997f, 10.4892998f, 0}};
static const vec3_t pm_footMins = {-3, -3, 0};
static const vec3_t pm_footMaxs = {3, 3, 8};
#define PM_FOOT_REACH 16.1f       // how far below a foot ground is sought
#define PM_FOOT_LOOKAHEAD 0.2f    // seconds of velocity to the second foot test
#define PM_FOOT_RAISE 2.0f
#define PM_FEETFALLING_STEPS 5    // steps between searches for a fall direction
#define PM_FALL_PUSH 2.0f         // how far a player off a ledge is pushed each step

// ---------------------------------------------------------------------------
// Small pieces

namespace {

float ShortToAngle(int s)
{
	return (float)s * (360.0f / 65536.0f);
}

void SetGravityOnVelocity(void)
{
	pm->ps->velocity[2] -= pm->ps->gravity * pml.frametime;
}

void PM_Friction(void)
{
	float *vel = pm->ps->velocity;
	vec3_t vec;
	VectorCopy(vel, vec);
	if (pml.walking) {
		vec[2] = 0;  // ignore slope movement
	}
	const float speed = VectorLength(vec);
	if (speed < 1) {
		vel[0] = 0;
		vel[1] = 0;
		return;
	}

	float drop = 0;
	if (pml.walking && !(pm->ps->pm_flags & PMF_TIME_NOFRICTION)) {
		const float control = speed < PM_STOP_SPEED ? PM_STOP_SPEED : speed;
		const float friction =
		    (pml.groundTrace.surfaceFlags & SURF_SLICK) ? PM_SLICK_FRICTION : PM_FRICTION;
		drop += control * pml.frametime * friction;
	}
	if (pm->waterlevel) {
		const float scale = (pm->watertype & CONTENTS_SLIME) ? PM_SLIME_FRICTION_SCALE : 1.0f;
		drop += speed * pm->waterlevel * pml.frametime * scale;
	}

	float newspeed = speed - drop;
	if (newspeed < 0) {
		newspeed = 0;
	}
	newspeed /= speed;
	VectorScale(vel, newspeed, vel);
}

void PM_Accelerate(const vec3_t wishdir, float wishspeed, float accel)
{
	const float currentspeed = DotProduct(pm->ps->velocity, wishdir);
	const float addspeed = wishspeed - currentspeed;
	if (addspeed <= 0) {
		return;
	}
	float accelspeed = accel * pml.frametime * wishspeed;
	if (accelspeed > addspeed) {
		accelspeed = addspeed;
	}
	VectorMA(pm->ps->velocity, accelspeed, wishdir, pm->ps->velocity);
}

// The speed the command asks for: diagonal input is no faster than straight.
float PM_CmdScale(const usercmd_t *cmd)
{
	int max = std::abs((int)cmd->forwardmove);
	if (std::abs((int)cmd->rightmove) > max) {
		max = std::abs((int)cmd->rightmove);
	}
	if (std::abs((int)cmd->upmove) > max) {
		max = std::abs((int)cmd->upmove);
	}
	if (!max) {
		return 0;
	}
	const float total = std::sqrt((float)(cmd->forwardmove * cmd->forwardmove + cmd->rightmove * cmd->rightmove +
	                                      cmd->upmove * cmd->upmove));
	return (float)pm->ps->speed * max / (127.0f * total);
}

void PM_DropTimers(void)
{
	playerState_t *ps = pm->ps;
	if (!ps->pm_time) {
		return;
	}
	if (pml.msec >= ps->pm_time) {
		ps->pm_flags &= ~PMF_TIMER_MASK;
		ps->pm_time = 0;
	} else {
		ps->pm_time -= pml.msec;
	}
}

void PM_EndTimedMove(void)
{
	pm->ps->pm_flags &= ~PMF_TIMER_MASK;
	pm->ps->pm_time = 0;
}

// ---------------------------------------------------------------------------
// View, hull, water and ground

void PM_UpdateViewAngles(playerState_t *ps, const usercmd_t *cmd)
{
	if ((ps->pm_flags & PMF_FROZEN) || ps->stats[PM_STAT_HEALTH] <= 0) {
		return;
	}
	for (int i = 0; i < 3; i++) {
		// 16-bit angles wrap: the sum is taken modulo 65536 on purpose.
		int temp = (int16_t)(uint16_t)((uint32_t)cmd->angles[i] + (uint32_t)ps->delta_angles[i]);
		if (i == PITCH) {
			// Never look past straight up or down, or the view would flip.
			if (temp > PM_PITCH_LIMIT) {
				ps->delta_angles[i] = PM_PITCH_LIMIT - cmd->angles[i];
				temp = PM_PITCH_LIMIT;
			} else if (temp < -PM_PITCH_LIMIT) {
				ps->delta_angles[i] = -PM_PITCH_LIMIT - cmd->angles[i];
				temp = -PM_PITCH_LIMIT;
			}
		}
		ps->viewangles[i] = ShortToAngle(temp);
	}
}

void PM_CheckDuck(void)
{
	playerState_t *ps = pm->ps;
	VectorSet(pm->mins, -PM_HULL_HALFWIDTH, -PM_HULL_HALFWIDTH, 0);
	pm->maxs[0] = PM_HULL_HALFWIDTH;
	pm->maxs[1] = PM_HULL_HALFWIDTH;

	if (ps->pm_type == PM_DEAD) {
		pm->maxs[2] = PM_HULL_DEAD_HEIGHT;
		ps->viewheight = PM_VIEWHEIGHT;
	} else if (ps->pm_flags & PMF_DUCKED) {
		pm->maxs[2] = PM_HULL_DUCKED_HEIGHT;
		ps->viewheight = PM_VIEWHEIGHT_DUCKED;
	} else {
		pm->maxs[2] = PM_HULL_HEIGHT;
		ps->viewheight = PM_VIEWHEIGHT;
		if (ps->pm_flags & PMF_RAISED_MINS) {
			pm->mins[2] = PM_HULL_RAISED_MINS;
		}
	}
}

void PM_SetWaterLevel(void)
{
	const playerState_t *ps = pm->ps;
	vec3_t point;

	pm->waterlevel = 0;
	pm->watertype = 0;

	VectorCopy(ps->origin, point);
	point[2] += 1;
	int cont = pm->pointcontents(point, ps->clientNum);
	if (!(cont & MASK_WATER)) {
		return;
	}
	pm->watertype = cont;
	pm->waterlevel = 1;

	point[2] = ps->origin[2] + ps->viewheight * 3 / 4;
	cont = pm->pointcontents(point, 0);
	if (!(cont & MASK_WATER)) {
		return;
	}
	pm->waterlevel = 2;

	point[2] = ps->origin[2] + ps->viewheight;
	cont = pm->pointcontents(point, 0);
	if (cont & MASK_WATER) {
		pm->waterlevel = 3;
	}
}

// The impact of a landing, from the fall that ended in this step.
void PM_CrashLand(void)
{
	const playerState_t *ps = pm->ps;
	if (pm->waterlevel == 3) {
		return;  // water takes the whole fall
	}

	// Solve the step's fall for the moment of contact and the speed then.
	const float v = pml.previous_velocity[2];
	const float acc = (float)-ps->gravity;
	const float dist = ps->origin[2] - pml.previous_origin[2];
	const float den = v * v - 4 * (acc * 0.5f) * -dist;
	if (den < 0) {
		return;
	}
	// Without gravity the moment of contact has no solution (it divides by
	// the acceleration), and such a landing raises nothing.
	if (acc == 0) {
		return;
	}
	const float t = (-v - std::sqrt(den)) / acc;
	const float impact = v + t * acc;
	float delta = impact * impact * 0.0001f;

	if (pm->waterlevel == 2) {
		delta *= 0.25f;
	} else if (pm->waterlevel == 1) {
		delta *= 0.5f;
	}
	if (delta < 1) {
		return;
	}
	if (pml.groundTrace.surfaceFlags & SURF_NODAMAGE) {
		return;
	}

	if (delta > 135) {
		pm->pmoveEvent = PMEV_LAND_4;
	} else if (delta > 95) {
		pm->pmoveEvent = PMEV_LAND_3;
	} else if (delta > 60) {
		pm->pmoveEvent = PMEV_LAND_2;
	} else if (delta > 14) {
		pm->pmoveEvent = PMEV_LAND_1;
	}
}

void PM_GroundTraceMissed(void)
{
	pm->ps->groundEntityNum = ENTITYNUM_NONE;
	pml.groundPlane = qfalse;
	pml.walking = qfalse;
}

// Whether a plane too steep to walk on still holds the player: it does when
// a push straight down, slid along it, goes nowhere (a wedge between slopes).
qboolean PM_SteepGroundHolds(void)
{
	playerState_t *ps = pm->ps;
	if (pm->debugLevel) {
		Com_Printf("%i:steep\n", c_pmove);
	}
	vec3_t saved;
	VectorCopy(ps->velocity, saved);
	VectorSet(ps->velocity, 0, 0, -1.0f / pml.frametime);
	PM_SlideMove(qfalse);
	const float speed = VectorLength(ps->velocity);
	VectorCopy(saved, ps->velocity);
	return speed > 0.1f / pml.frametime ? qfalse : qtrue;
}

void PM_GroundTrace(void)
{
	playerState_t *ps = pm->ps;
	vec3_t point;
	trace_t trace;

	VectorCopy(ps->origin, point);
	point[2] -= PM_GROUND_PROBE;
	PM_Trace(&trace, ps->origin, point);
	pml.groundTrace = trace;
	static_assert(sizeof(ps->reserved) == sizeof(trace_t));
	memcpy(ps->reserved, &trace, sizeof(trace));

	if (trace.allsolid) {
		if (pm->debugLevel) {
			Com_Printf("%i:allsolid\n", c_pmove);
		}
		PM_GroundTraceMissed();
	} else if (trace.fraction == 1.0f) {
		if (pm->debugLevel && ps->groundEntityNum != ENTITYNUM_NONE) {
			Com_Printf("%i:lift\n", c_pmove);
		}
		PM_GroundTraceMissed();
	} else if (trace.plane.normal[2] < PM_MIN_WALK_NORMAL && !PM_SteepGroundHolds()) {
		ps->groundEntityNum = ENTITYNUM_NONE;
		pml.groundPlane = qtrue;
		pml.walking = qfalse;
	} else if (ps->velocity[2] > 0 && DotProduct(ps->velocity, trace.plane.normal) > 10) {
		if (pm->debugLevel) {
			Com_Printf("%i:kickoff\n", c_pmove);
		}
		PM_GroundTraceMissed();
	} else {
		pml.groundPlane = qtrue;
		pml.walking = qtrue;

		if (ps->pm_flags & (PMF_TIME_WATERJUMP | PMF_STUCK_JUMP)) {
			ps->pm_flags &= ~(PMF_TIME_WATERJUMP | PMF_STUCK_JUMP);
			ps->pm_time = 0;
		}
		if (ps->groundEntityNum == ENTITYNUM_NONE) {
			if (pm->debugLevel) {
				Com_Printf("%i:Land\n", c_pmove);
			}
			PM_CrashLand();
		}
		ps->groundEntityNum = trace.entityNum;
		ps->velocity[2] = 0;
		PM_AddTouchEnt(trace.entityNum);
	}

	ps->on_ground = pml.walking;
	ps->ground_plane = pml.groundPlane;
}

// ---------------------------------------------------------------------------
// Feet: a player whose hull still rests on a ledge but whose feet hang over
// it is eased off, instead of standing on the corner of the hull.

qboolean PM_FeetStand(const vec3_t position)
{
	// The walk move tilted the flat vectors along the ground: take the yaw's own.
	const vec3_t yawAngles = {0, pm->ps->viewangles[YAW], 0};
	vec3_t forward, left;
	AngleVectors(yawAngles, forward, left, nullptr);

	for (int foot = 0; foot < 2; foot++) {
		vec3_t start, end;
		VectorMA(position, pm_footOffsets[foot][0], forward, start);
		VectorMA(start, pm_footOffsets[foot][1], left, start);
		VectorCopy(start, end);
		end[2] -= PM_FOOT_REACH;
		trace_t trace;
		pm->trace(&trace, start, pm_footMins, pm_footMaxs, end, pm->ps->clientNum, pm->tracemask, 1);
		if (trace.fraction == 1.0f) {
			return qfalse;
		}
	}
	return qtrue;
}

// The way off a ledge: the outward normals of the drops found around the player.
qboolean PM_FindBestFallPos(const vec3_t origin, vec3_t dir)
{
	const float reach = (pm->maxs[0] - pm->mins[0]) + 1;
	const float bottom = origin[2] - PM_FOOT_REACH;
	qboolean added = qfalse;

	VectorClear(dir);
	for (int i = 0; i < 16; i++) {
		const float yaw = (pm->ps->viewangles[YAW] + i * 22.5f) * (float)(M_PI / 180.0);
		const vec3_t out = {std::cos(yaw), std::sin(yaw), 0};
		vec3_t end;
		trace_t trace;

		VectorMA(origin, reach, out, end);
		PM_Trace(&trace, origin, end);

		vec3_t from, down;
		VectorCopy(trace.endpos, from);
		VectorCopy(from, down);
		down[2] = bottom;
		PM_Trace(&trace, from, down);
		if (trace.fraction != 1.0f) {
			continue;  // ground on that side
		}

		VectorCopy(trace.endpos, from);
		vec3_t back;
		VectorCopy(origin, back);
		back[2] = bottom;
		PM_Trace(&trace, from, back);
		if (trace.fraction < 1.0f) {
			VectorAdd(dir, trace.plane.normal, dir);
			added = qtrue;
		}
	}
	const float length = VectorNormalize(dir);
	return added && length != 0 ? qtrue : qfalse;
}

void PM_CheckFeet(void)
{
	playerState_t *ps = pm->ps;
	if (pm->stepped) {
		ps->feetfalling = 0;
		return;
	}
	if (!ps->on_ground) {
		return;
	}

	vec3_t ahead, here;
	VectorCopy(ps->origin, here);
	here[2] += PM_FOOT_RAISE;
	ahead[0] = ps->origin[0] + ps->velocity[0] * PM_FOOT_LOOKAHEAD;
	ahead[1] = ps->origin[1] + ps->velocity[1] * PM_FOOT_LOOKAHEAD;
	ahead[2] = ps->origin[2] + PM_FOOT_RAISE;
	if (PM_FeetStand(here) || PM_FeetStand(ahead)) {
		ps->feetfalling = 0;
		return;
	}

	if (ps->feetfalling > 0) {
		ps->feetfalling--;
	}
	if (ps->feetfalling <= 0) {
		vec3_t dir;
		if (!PM_FindBestFallPos(ps->origin, dir)) {
			return;
		}
		VectorCopy(dir, ps->fall_dir);
		ps->feetfalling = PM_FEETFALLING_STEPS;
	}

	vec3_t end;
	trace_t trace;
	VectorMA(ps->origin, PM_FALL_PUSH, ps->fall_dir, end);
	PM_Trace(&trace, ps->origin, end);
	if (trace.fraction > 0) {
		ps->on_ground = 0;
		VectorCopy(trace.endpos, ps->origin);
	} else {
		ps->feetfalling = 0;
	}
}

// ---------------------------------------------------------------------------
// Timed moves

qboolean PM_CheckWaterJump(void)
{
	playerState_t *ps = pm->ps;
	if (ps->pm_time) {
		return qfalse;
	}
	const qboolean slime = (pm->watertype & CONTENTS_SLIME) ? qtrue : qfalse;
	if (pm->waterlevel != 2 && !(pm->waterlevel == 3 && slime)) {
		return qfalse;
	}

	// A ledge ahead at chest height with room above it.
	vec3_t spot;
	VectorMA(ps->origin, 80, pml.flat_forward, spot);
	spot[2] = ps->origin[2] + ps->viewheight - 16;
	if (!(pm->pointcontents(spot, ps->clientNum) & pm->tracemask)) {
		return qfalse;
	}
	spot[2] += 48;
	if (pm->pointcontents(spot, ps->clientNum)) {
		return qfalse;
	}

	VectorScale(pml.flat_forward, 150, ps->velocity);
	ps->velocity[2] = 600;
	ps->pm_flags |= PMF_TIME_WATERJUMP;
	ps->pm_time = PM_TIMED_MOVE_MSEC;
	return qtrue;
}

void PM_WaterJumpMove(void)
{
	PM_StepSlideMove(!PM_NoGravity());
	SetGravityOnVelocity();
	if (pm->ps->velocity[2] < 0) {
		PM_EndTimedMove();  // past the top of the jump
	}
}

// A player who hangs in the air without moving although it has speed is
// caught on something: hop back and up.
void PM_CheckStuckJump(void)
{
	playerState_t *ps = pm->ps;
	if (ps->pm_time || pm->waterlevel > 1) {
		return;
	}
	if (!VectorCompare(ps->origin, pml.previous_origin)) {
		return;
	}
	if (VectorLength(ps->velocity) < 100) {
		return;
	}
	for (int i = 0; i < 2; i++) {
		float v = -ps->velocity[i];
		if (v > 50) {
			v = 50;
		} else if (v < -50) {
			v = -50;
		}
		ps->velocity[i] = v;
	}
	ps->velocity[2] = 500;
	ps->pm_flags |= PMF_STUCK_JUMP;
	ps->pm_time = PM_TIMED_MOVE_MSEC;
}

void PM_StuckJumpMove(void)
{
	PM_StepSlideMove(!PM_NoGravity());
	SetGravityOnVelocity();
	if (pm->ps->velocity[2] < -48) {
		PM_EndTimedMove();
	}
}

// ---------------------------------------------------------------------------
// Moves

void PM_WaterMove(void)
{
	if (PM_CheckWaterJump()) {
		PM_WaterJumpMove();
		return;
	}
	playerState_t *ps = pm->ps;
	const qboolean slime = (pm->watertype & CONTENTS_SLIME) ? qtrue : qfalse;
	if (slime && ps->velocity[2] < -PM_SLIME_SINK_SPEED) {
		ps->velocity[2] = -PM_SLIME_SINK_SPEED;
	}

	PM_Friction();

	const float scale = PM_CmdScale(&pm->cmd);
	vec3_t wishvel;
	if (!scale) {
		VectorSet(wishvel, 0, 0, slime ? -PM_SLIME_SINK_SPEED : -PM_WATER_SINK_SPEED);
	} else {
		for (int i = 0; i < 3; i++) {
			wishvel[i] = scale * pml.flat_forward[i] * pm->cmd.forwardmove - scale * pml.flat_left[i] * pm->cmd.rightmove;
		}
		wishvel[2] += scale * pm->cmd.upmove;
	}
	if (slime && pm->waterlevel == 3 && wishvel[2] < 0) {
		wishvel[2] = 0;
	}

	vec3_t wishdir;
	VectorCopy(wishvel, wishdir);
	float wishspeed = VectorNormalize(wishdir);
	if (wishspeed > ps->speed * PM_SWIM_SCALE) {
		wishspeed = ps->speed * PM_SWIM_SCALE;
	}
	PM_Accelerate(wishdir, wishspeed, PM_WATER_ACCELERATE);
	PM_SlideMove(qfalse);
}

void PM_AirMove(void)
{
	playerState_t *ps = pm->ps;
	ps->pm_runtime = 0;

	const float fmove = pm->cmd.forwardmove;
	const float smove = pm->cmd.rightmove;
	const float scale = PM_CmdScale(&pm->cmd);

	vec3_t wishvel, wishdir;
	for (int i = 0; i < 2; i++) {
		wishvel[i] = pml.flat_forward[i] * fmove - pml.flat_left[i] * smove;
	}
	wishvel[2] = 0;
	VectorCopy(wishvel, wishdir);
	const float wishspeed = VectorNormalize(wishdir) * scale;
	PM_Accelerate(wishdir, wishspeed, PM_AIR_ACCELERATE);

	if (pml.groundPlane) {
		PM_ClipVelocity(ps->velocity, pml.groundTrace.plane.normal, ps->velocity, PM_OVERCLIP);
	}

	if (!pml.walking && pml.groundPlane) {
		// On a slope too steep to stand on: slide along it under gravity, but
		// keep the horizontal speed the slide would take away.
		const float zAfterGravity = ps->velocity[2] - ps->gravity * pml.frametime;
		ps->velocity[2] = (ps->velocity[2] + zAfterGravity) * 0.5f;
		const float vx = ps->velocity[0];
		const float vy = ps->velocity[1];
		PM_SlideMove(qfalse);
		VectorSet(ps->velocity, vx, vy, zAfterGravity);
	} else {
		PM_SlideMove(!PM_NoGravity());
	}

	PM_CheckStuckJump();

	if (-pml.previous_velocity[2] <= PM_TERMINAL_VELOCITY && -ps->velocity[2] > PM_TERMINAL_VELOCITY) {
		pm->pmoveEvent = PMEV_TERMINAL_VELOCITY;
	}
}

void PM_WalkMove(void)
{
	playerState_t *ps = pm->ps;
	if (pm->waterlevel >= 2 && DotProduct(pml.forward, pml.groundTrace.plane.normal) > 0) {
		PM_WaterMove();  // heading up out of the water: swim
		return;
	}

	PM_Friction();

	const float fmove = pm->cmd.forwardmove;
	const float smove = pm->cmd.rightmove;
	float scale = PM_CmdScale(&pm->cmd);

	if ((pm->cmd.buttons & PM_BUTTON_RUN) && fmove != 0 && smove == 0) {
		// Snapshots carry the run time in 16 signed bits: held there, the
		// client predicts from the same value the server keeps.
		const int64_t runtime = (int64_t)ps->pm_runtime + pml.msec;
		ps->pm_runtime = runtime > PM_RUNTIME_MAX ? PM_RUNTIME_MAX : (int)runtime;
	} else {
		ps->pm_runtime = 0;
	}
	if (ps->stats[PM_STAT_RUNBONUS] >= PM_RUNBONUS_MIN && ps->pm_runtime > PM_RUNBONUS_MSEC) {
		scale *= PM_RUNBONUS_SCALE;
	}

	// Move along the ground, not into or off it.
	PM_ClipVelocity(pml.flat_forward, pml.groundTrace.plane.normal, pml.flat_forward, PM_OVERCLIP);
	PM_ClipVelocity(pml.flat_left, pml.groundTrace.plane.normal, pml.flat_left, PM_OVERCLIP);
	VectorNormalize(pml.flat_forward);
	VectorNormalize(pml.flat_left);

	vec3_t wishvel, wishdir;
	for (int i = 0; i < 3; i++) {
		wishvel[i] = pml.flat_forward[i] * fmove - pml.flat_left[i] * smove;
	}
	VectorCopy(wishvel, wishdir);
	float wishspeed = VectorNormalize(wishdir) * scale;

	if ((ps->pm_flags & PMF_DUCKED) && wishspeed > ps->speed * PM_DUCKED_SCALE) {
		wishspeed = ps->speed * PM_DUCKED_SCALE;
	}
	if (pm->waterlevel) {
		const float waterScale = 1.0f - pm->waterlevel / 3.0f * PM_SWIM_SCALE;
		if (wishspeed > ps->speed * waterScale) {
			wishspeed = ps->speed * waterScale;
		}
	}

	const qboolean slippery = ((pml.groundTrace.surfaceFlags & SURF_SLICK) || (ps->pm_flags & PMF_TIME_NOFRICTION))
	                              ? qtrue
	                              : qfalse;
	PM_Accelerate(wishdir, wishspeed, slippery ? PM_SLICK_ACCELERATE : PM_ACCELERATE);
	if (slippery) {
		SetGravityOnVelocity();
	}

	if (ps->velocity[0] || ps->velocity[1]) {
		PM_StepSlideMove(!PM_NoGravity());
	}
	PM_CheckFeet();
}

void PM_DeadMove(void)
{
	if (!pml.walking) {
		return;
	}
	float *vel = pm->ps->velocity;
	const float speed = VectorLength(vel) - PM_DEAD_SLOWDOWN;
	if (speed <= 0) {
		VectorClear(vel);
	} else {
		VectorNormalize(vel);
		VectorScale(vel, speed, vel);
	}
}

void PM_NoclipMove(void)
{
	playerState_t *ps = pm->ps;
	ps->viewheight = PM_VIEWHEIGHT;

	const float speed = VectorLength(ps->velocity);
	if (speed < 1) {
		VectorClear(ps->velocity);
	} else {
		const float control = speed < PM_STOP_SPEED ? PM_STOP_SPEED : speed;
		float newspeed = speed - control * PM_NOCLIP_FRICTION * pml.frametime;
		if (newspeed < 0) {
			newspeed = 0;
		}
		newspeed /= speed;
		VectorScale(ps->velocity, newspeed, ps->velocity);
	}
	ps->pm_runtime = 0;

	const float scale = PM_CmdScale(&pm->cmd);
	const float fmove = pm->cmd.forwardmove;
	const float smove = pm->cmd.rightmove;
	vec3_t wishvel, wishdir;
	for (int i = 0; i < 3; i++) {
		wishvel[i] = pml.flat_forward[i] * fmove - pml.flat_left[i] * smove;
	}
	wishvel[2] += pm->cmd.upmove;
	VectorCopy(wishvel, wishdir);
	const float wishspeed = VectorNormalize(wishdir) * 2 * scale;
	PM_Accelerate(wishdir, wishspeed, PM_ACCELERATE);

	VectorMA(ps->origin, pml.frametime, ps->velocity, ps->origin);
}

void PM_WaterEvents(void)
{
	const int before = pml.previous_waterlevel;
	const int now = pm->waterlevel;
	if (!before && now) {
		pm->pmoveEvent = PMEV_WATER_ENTER;
	}
	if (before && !now) {
		pm->pmoveEvent = PMEV_WATER_LEAVE;
	}
	if (before != 3 && now == 3) {
		pm->pmoveEvent = PMEV_HEAD_UNDER;
	}
	if (before == 3 && now != 3) {
		pm->pmoveEvent = PMEV_HEAD_OUT;
	}
}

// After leaving the ground, or at the top of a jump, keep to a floor within
// a step below instead of falling onto it.
void PM_StepDown(qboolean wasWalking)
{
	playerState_t *ps = pm->ps;
	if (pml.walking) {
		return;
	}
	if (!wasWalking && !(pml.previous_velocity[2] >= 0 && ps->velocity[2] <= 0)) {
		return;
	}
	vec3_t down;
	trace_t trace;
	VectorCopy(ps->origin, down);
	down[2] -= PM_STEP_HEIGHT;
	PM_Trace(&trace, ps->origin, down);
	if (trace.fraction < 1.0f && !trace.allsolid) {
		VectorCopy(trace.endpos, ps->origin);
		pm->stepped = 1;
		PM_GroundTrace();
		PM_SetWaterLevel();
	}
}

void PM_ClearStepLocals(void)
{
	memset(&pml, 0, sizeof(pml));
}

// A module that forgot part of the record gets an error, not a crash.
void PM_CheckRecord(const pmove_t *pmove, const char *caller)
{
	if (!pmove || !pmove->ps || !pmove->trace || !pmove->pointcontents) {
		Com_Error(ERR_DROP, "%s: incomplete movement record", caller);
	}
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry points

void Pmove_GroundTrace(pmove_t *pmove)
{
	PM_CheckRecord(pmove, "Pmove_GroundTrace");
	pm = pmove;
	PM_ClearStepLocals();
	pml.frametime = 0.001f;
	pml.msec = 1;
	PM_CheckDuck();
	PM_GroundTrace();
}

void PmoveSingle(pmove_t *pmove)
{
	PM_CheckRecord(pmove, "PmoveSingle");
	pm = pmove;
	playerState_t *ps = pm->ps;

	c_pmove++;
	pm->numtouch = 0;
	pm->watertype = 0;
	pm->waterlevel = 0;

	if (ps->stats[PM_STAT_HEALTH] <= 0) {
		pm->tracemask &= ~CONTENTS_BODY;  // corpses don't block the dead
	}
	if (pm->cmd.buttons & PM_BUTTON_HOLD) {
		pm->cmd.buttons = 0;
		pm->cmd.forwardmove = 0;
		pm->cmd.rightmove = 0;
		pm->cmd.upmove = 0;
	}

	PM_ClearStepLocals();
	int64_t msec = (int64_t)pm->cmd.serverTime - ps->commandTime;
	if (msec < 1) {
		msec = 1;
	} else if (msec > 200) {
		msec = 200;
	}
	pml.msec = (int)msec;
	ps->commandTime = pm->cmd.serverTime;
	VectorCopy(ps->origin, pml.previous_origin);
	VectorCopy(ps->velocity, pml.previous_velocity);
	pml.frametime = pml.msec * 0.001f;

	PM_UpdateViewAngles(ps, &pm->cmd);
	AngleVectors(ps->viewangles, pml.forward, pml.left, pml.up);
	const vec3_t flatAngles = {0, ps->viewangles[YAW], 0};
	AngleVectors(flatAngles, pml.flat_forward, pml.flat_left, pml.flat_up);

	if (ps->pm_type > PM_NOCLIP) {
		pm->cmd.forwardmove = 0;
		pm->cmd.rightmove = 0;
		pm->cmd.upmove = 0;
	}
	if (ps->pm_type == PM_NOCLIP) {
		PM_NoclipMove();
		PM_DropTimers();
		return;
	}
	if (ps->pm_flags & (PMF_FROZEN | PMF_NO_MOVE)) {
		return;
	}

	PM_SetWaterLevel();
	pml.previous_waterlevel = pm->waterlevel;
	PM_CheckDuck();
	PM_GroundTrace();

	if (ps->pm_type == PM_DEAD) {
		PM_DeadMove();
	}
	PM_DropTimers();

	const qboolean wasWalking = pml.walking;
	if (ps->pm_flags & PMF_TIME_WATERJUMP) {
		PM_WaterJumpMove();
	} else if (pml.walking) {
		PM_WalkMove();
	} else if (pm->waterlevel >= 2) {
		PM_WaterMove();
	} else if (ps->pm_flags & PMF_STUCK_JUMP) {
		PM_StuckJumpMove();
	} else {
		PM_AirMove();
	}

	PM_GroundTrace();
	PM_SetWaterLevel();
	PM_StepDown(wasWalking);

	PM_WaterEvents();
	// Whole numbers travel more cheaply and keep server and client in step.
	for (int i = 0; i < 3; i++) {
		ps->velocity[i] = std::trunc(ps->velocity[i]);
	}
}

void Pmove(pmove_t *pmove)
{
	PM_CheckRecord(pmove, "Pmove");
	playerState_t *ps = pmove->ps;
	const int finalTime = pmove->cmd.serverTime;

	if (finalTime < ps->commandTime) {
		return;  // an old command: already run
	}
	if ((int64_t)finalTime - ps->commandTime > PM_MAX_CATCHUP_MSEC) {
		ps->commandTime = finalTime - PM_MAX_CATCHUP_MSEC;
	}
	// Long commands run in short steps, so the result does not depend on
	// how often the client sends them.
	while (ps->commandTime != finalTime) {
		int msec = finalTime - ps->commandTime;
		if (msec > PM_MAX_STEP_MSEC) {
			msec = PM_MAX_STEP_MSEC;
		}
		pmove->cmd.serverTime = ps->commandTime + msec;
		PmoveSingle(pmove);
	}
}
