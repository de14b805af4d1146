// Moving the player's hull through the world: sliding along what it hits,
// stepping up ledges, and the pieces the modules may call on their own.
#include "common/common.h"
#include "world/bg_local.h"

#define MAX_CLIP_PLANES 5
#define MAX_BUMPS 4
// Planes closer than this are one plane met twice: the player is nudged off
// it instead of clipping against the same plane again.
#define SAME_PLANE_DOT 0.99f
// Moving into a plane at less than this counts as running into it.
#define INTO_PLANE 0.1f

void PM_Trace(trace_t *results, const vec3_t start, const vec3_t end)
{
	pm->trace(results, start, pm->mins, pm->maxs, end, pm->ps->clientNum, pm->tracemask, 1);
}

void PM_TraceIgnoring(trace_t *results, const vec3_t start, const vec3_t end, int passEntityNum)
{
	pm->trace(results, start, pm->mins, pm->maxs, end, passEntityNum, pm->tracemask, 1);
}

void PM_ClipVelocity(const vec3_t in, const vec3_t normal, vec3_t out, float overbounce)
{
	float backoff = DotProduct(in, normal);
	if (backoff < 0) {
		backoff *= overbounce;
	} else {
		backoff /= overbounce;
	}
	for (int i = 0; i < 3; i++) {
		out[i] = in[i] - normal[i] * backoff;
	}
}

void PM_AddTouchEnt(int entityNum)
{
	if (!pm || entityNum == ENTITYNUM_WORLD) {
		return;
	}
	if (pm->numtouch < 0 || pm->numtouch >= MAXTOUCH) {
		return;
	}
	for (int i = 0; i < pm->numtouch; i++) {
		if (pm->touchents[i] == entityNum) {
			return;
		}
	}
	pm->touchents[pm->numtouch++] = entityNum;
}

namespace {

// A plane that slopes too steeply to stand on is met as a wall, so the
// player is not carried up it by the clipping.
void WallFromSteepPlane(vec3_t normal)
{
	if (normal[2] > 0 && normal[2] < PM_MIN_WALK_NORMAL) {
		normal[2] = 0;
		VectorNormalize(normal);
	}
}

void PrintPlanes(const char *what, const vec3_t *planes, int numplanes)
{
	Com_Printf("%s, %d planes : ", what, numplanes);
	for (int i = 0; i < numplanes; i++) {
		Com_Printf("(%.2f,%.2f,%.2f) ", planes[i][0], planes[i][1], planes[i][2]);
	}
	Com_Printf("\n");
}

}  // namespace

int PM_SlideMove(int gravity)
{
	if (!pm) {
		return 0;
	}
	playerState_t *ps = pm->ps;
	vec3_t planes[MAX_CLIP_PLANES];
	vec3_t primal_velocity, endVelocity = {0, 0, 0};
	vec3_t clipVelocity, endClipVelocity;
	trace_t trace;
	vec3_t end;
	int numplanes = 0;
	int bumpcount;

	VectorCopy(ps->velocity, primal_velocity);
	if (gravity) {
		VectorCopy(ps->velocity, endVelocity);
		endVelocity[2] -= ps->gravity * pml.frametime;
		ps->velocity[2] = (ps->velocity[2] + endVelocity[2]) * 0.5f;
		primal_velocity[2] = endVelocity[2];
		if (pml.groundPlane) {
			PM_ClipVelocity(ps->velocity, pml.groundTrace.plane.normal, ps->velocity, PM_OVERCLIP);
		}
	}

	float time_left = pml.frametime;

	// Never turn back into the ground or against the original direction.
	if (pml.groundPlane) {
		VectorCopy(pml.groundTrace.plane.normal, planes[numplanes]);
		numplanes++;
	}
	VectorNormalize2(ps->velocity, planes[numplanes]);
	numplanes++;

	for (bumpcount = 0; bumpcount < MAX_BUMPS; bumpcount++) {
		VectorMA(ps->origin, time_left, ps->velocity, end);
		PM_Trace(&trace, ps->origin, end);
		if (trace.startsolid && trace.entityNum != ENTITYNUM_WORLD && trace.entityNum != ENTITYNUM_NONE) {
			// Stuck inside an entity: move as if it were not there.
			PM_TraceIgnoring(&trace, ps->origin, end, trace.entityNum);
		}

		if (trace.allsolid) {
			ps->velocity[2] = 0;  // don't build up falling damage
			return qtrue;
		}
		if (trace.fraction < 1 && pm->pushBlocker && pm->pushBlocker(trace.entityNum, ps->origin, end)) {
			continue;  // the blocker gave way: try the same move again
		}
		if (trace.fraction > 0) {
			VectorCopy(trace.endpos, ps->origin);
		}
		if (trace.fraction == 1) {
			break;
		}

		vec3_t normal;
		VectorCopy(trace.plane.normal, normal);
		WallFromSteepPlane(normal);

		PM_AddTouchEnt(trace.entityNum);
		time_left -= time_left * trace.fraction;

		if (numplanes >= MAX_CLIP_PLANES) {
			VectorClear(ps->velocity);
			return qtrue;
		}

		int i;
		for (i = 0; i < numplanes; i++) {
			if (DotProduct(normal, planes[i]) > SAME_PLANE_DOT) {
				VectorAdd(normal, ps->velocity, ps->velocity);
				break;
			}
		}
		if (i < numplanes) {
			continue;
		}
		VectorCopy(normal, planes[numplanes]);
		numplanes++;

		// Clip against the first plane run into, then make sure the result
		// runs into none of the others.
		for (i = 0; i < numplanes; i++) {
			const float into = DotProduct(ps->velocity, planes[i]);
			if (into >= INTO_PLANE) {
				continue;
			}
			if (-into > pml.impactSpeed) {
				pml.impactSpeed = -into;
			}
			PM_ClipVelocity(ps->velocity, planes[i], clipVelocity, PM_OVERCLIP);
			PM_ClipVelocity(endVelocity, planes[i], endClipVelocity, PM_OVERCLIP);

			for (int j = 0; j < numplanes; j++) {
				if (j == i || DotProduct(clipVelocity, planes[j]) >= INTO_PLANE) {
					continue;
				}
				PM_ClipVelocity(clipVelocity, planes[j], clipVelocity, PM_OVERCLIP);
				PM_ClipVelocity(endClipVelocity, planes[j], endClipVelocity, PM_OVERCLIP);
				if (DotProduct(clipVelocity, planes[i]) >= 0) {
					continue;
				}

				// Between two planes: slide along their crease.
				vec3_t dir;
				CrossProduct(planes[i], planes[j], dir);
				VectorNormalize(dir);
				float d = DotProduct(dir, ps->velocity);
				VectorScale(dir, d, clipVelocity);
				d = DotProduct(dir, endVelocity);
				VectorScale(dir, d, endClipVelocity);

				for (int k = 0; k < numplanes; k++) {
					if (k == i || k == j) {
						continue;
					}
					if (DotProduct(clipVelocity, planes[k]) >= INTO_PLANE) {
						continue;
					}
					VectorClear(ps->velocity);  // wedged into a corner
					return qtrue;
				}
			}

			VectorCopy(clipVelocity, ps->velocity);
			VectorCopy(endClipVelocity, endVelocity);
			break;
		}
	}

	if (gravity) {
		VectorCopy(endVelocity, ps->velocity);
	}
	// A timed move keeps the velocity it started with.
	if (ps->pm_time) {
		VectorCopy(primal_velocity, ps->velocity);
	}
	return bumpcount != 0;
}

void PM_StepSlideMove(int gravity)
{
	if (!pm) {
		return;
	}
	playerState_t *ps = pm->ps;
	vec3_t start_o, start_v, down, up;
	trace_t trace;

	VectorCopy(ps->origin, start_o);
	VectorCopy(ps->velocity, start_v);

	if (!PM_SlideMove(gravity)) {
		return;  // nothing in the way
	}

	VectorCopy(start_o, down);
	down[2] -= PM_STEP_HEIGHT;
	PM_Trace(&trace, start_o, down);
	// Rising with nothing walkable below: a jump, not a step.
	if (ps->velocity[2] > 0 && (trace.fraction == 1.0f || trace.plane.normal[2] < PM_MIN_WALK_NORMAL)) {
		return;
	}

	VectorCopy(start_o, up);
	up[2] += PM_STEP_HEIGHT;
	PM_Trace(&trace, up, up);
	if (trace.allsolid) {
		if (pm->debugLevel) {
			Com_Printf("%i:bend can't step\n", c_pmove);
		}
		return;
	}

	// Try the move again from a step higher, then come back down.
	VectorCopy(up, ps->origin);
	VectorCopy(start_v, ps->velocity);
	PM_SlideMove(gravity);

	VectorCopy(ps->origin, down);
	down[2] -= PM_STEP_HEIGHT;
	PM_Trace(&trace, ps->origin, down);
	if (!trace.allsolid && trace.fraction < 1 && trace.plane.normal[2] < PM_MIN_WALK_NORMAL) {
		VectorCopy(start_o, ps->origin);  // would land on a slope too steep to stand on
		return;
	}
	VectorCopy(trace.endpos, ps->origin);
	if (trace.fraction < 1) {
		PM_ClipVelocity(ps->velocity, trace.plane.normal, ps->velocity, PM_OVERCLIP);
	}
	pm->stepped = 1;
	if (pm->debugLevel) {
		Com_Printf("%i:stepped\n", c_pmove);
	}
}

int PM_VexlSlideMove(void)
{
	if (!pm) {
		return 0;
	}
	playerState_t *ps = pm->ps;
	vec3_t planes[MAX_CLIP_PLANES];
	vec3_t clipVelocity, end;
	trace_t trace;
	int numplanes = 0;
	int bumpcount;

	if (pml.groundPlane) {
		VectorCopy(pml.groundTrace.plane.normal, planes[numplanes]);
		numplanes++;
	}
	VectorNormalize2(ps->velocity, planes[numplanes]);
	numplanes++;

	float time_left = pml.frametime;
	for (bumpcount = 0; bumpcount < MAX_BUMPS; bumpcount++) {
		VectorMA(ps->origin, time_left, ps->velocity, end);
		PM_Trace(&trace, ps->origin, end);

		if (trace.allsolid) {
			ps->velocity[2] = 0;
			if (pm->debugLevel) {
				PrintPlanes("All solid", planes, numplanes);
			}
			return qtrue;
		}
		if (trace.fraction > 0) {
			VectorCopy(trace.endpos, ps->origin);
		}
		if (trace.fraction == 1) {
			break;
		}

		vec3_t normal;
		VectorCopy(trace.plane.normal, normal);
		WallFromSteepPlane(normal);

		if (trace.entityNum != ENTITYNUM_NONE) {
			PM_AddTouchEnt(trace.entityNum);
		}
		time_left -= time_left * trace.fraction;

		if (numplanes >= MAX_CLIP_PLANES) {
			VectorClear(ps->velocity);
			if (pm->debugLevel) {
				PrintPlanes("maxplanes", planes, numplanes);
			}
			return qtrue;
		}

		// Push off the plane first, so a grazing contact never holds the player.
		VectorAdd(normal, ps->velocity, ps->velocity);

		int i;
		for (i = 0; i < numplanes; i++) {
			if (VectorCompare(normal, planes[i])) {
				break;
			}
		}
		if (i == numplanes) {
			VectorCopy(normal, planes[numplanes]);
			numplanes++;
		}

		for (i = 0; i < numplanes; i++) {
			const float into = DotProduct(ps->velocity, planes[i]);
			if (into >= INTO_PLANE) {
				continue;
			}
			if (-into > pml.impactSpeed) {
				pml.impactSpeed = -into;
			}
			PM_ClipVelocity(ps->velocity, planes[i], clipVelocity, PM_OVERCLIP);

			for (int j = 0; j < numplanes; j++) {
				if (j == i || DotProduct(clipVelocity, planes[j]) >= INTO_PLANE) {
					continue;
				}
				PM_ClipVelocity(clipVelocity, planes[j], clipVelocity, PM_OVERCLIP);
				if (DotProduct(clipVelocity, planes[i]) >= 0) {
					continue;
				}

				vec3_t dir;
				CrossProduct(planes[i], planes[j], dir);
				VectorNormalize(dir);
				VectorScale(dir, DotProduct(dir, ps->velocity), clipVelocity);

				// A third plane may still let the crease slide go on, as long as
				// clipping against it does not lead back into the first two.
				for (int k = 0; k < numplanes; k++) {
					if (k == i || k == j || DotProduct(clipVelocity, planes[k]) >= INTO_PLANE) {
						continue;
					}
					PM_ClipVelocity(clipVelocity, planes[k], clipVelocity, PM_OVERCLIP);
					if (DotProduct(clipVelocity, planes[i]) < 0 || DotProduct(clipVelocity, planes[j]) < 0) {
						VectorClear(ps->velocity);
						if (pm->debugLevel) {
							PrintPlanes("Dead stop", planes, numplanes);
						}
						return qtrue;
					}
				}
			}

			VectorCopy(clipVelocity, ps->velocity);
			break;
		}
	}

	if (pm->debugLevel) {
		PrintPlanes("move ok", planes, numplanes);
	}
	return bumpcount != 0;
}

void PM_StepMove(void)
{
	if (!pm) {
		return;
	}
	playerState_t *ps = pm->ps;
	vec3_t start_o, start_v, down_o, down_v, up, down;
	trace_t trace;
	const int gravity = !PM_NoGravity();

	VectorCopy(ps->origin, start_o);
	VectorCopy(ps->velocity, start_v);

	if (!PM_SlideMove(gravity)) {
		return;
	}
	VectorCopy(ps->origin, down_o);
	VectorCopy(ps->velocity, down_v);

	VectorCopy(start_v, ps->velocity);
	VectorCopy(start_o, up);
	up[2] += PM_STEP_HEIGHT;
	PM_Trace(&trace, up, up);
	VectorCopy(trace.endpos, ps->origin);

	PM_SlideMove(gravity);

	VectorCopy(ps->origin, down);
	down[2] = start_o[2];
	PM_Trace(&trace, ps->origin, down);
	if (trace.plane.normal[2] >= PM_MIN_WALK_NORMAL) {
		VectorCopy(trace.endpos, ps->origin);
		pm->stepped = 1;
	} else {
		VectorCopy(down_o, ps->origin);
		VectorCopy(down_v, ps->velocity);
	}
}
