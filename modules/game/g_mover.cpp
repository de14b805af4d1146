// Doors: an inline brush model that slides up (or, given an "angle", to the
// side) when a player comes near, waits, and slides back. While it is not
// shut the area portal it fills is open, so the rooms on both sides see and
// hear each other.
#include "modules/game/g_local.h"

#include <algorithm>
#include <cmath>

#define DOOR_CLEARANCE 8      // how far past its own height a rising door rises
// How far a door sliding to the side goes past its own width into the wall
// beside the opening: the doorway is clear across, and the door's edge lies
// off the jamb's plane, where the two would fight for the same pixels. Its
// bounds, a unit wider than its brushes each way, still reach the doorway's
// leaves when linked, so the players who see the doorway are sent it and its
// sound.
#define DOOR_TUCK 1
// An inline model's bounds are its brushes' spread by this much each way.
#define MODEL_BOUNDS_SPREAD 1
#define DOOR_TRIGGER_RANGE 64 // how near a player must come to open it
#define DOOR_SOUND "sound/tone_low.wav"
#define DOOR_SOUND_CHANNEL 1
#define DOOR_SOUND_MINDIST -1.0f  // the sound-info file's
#define DOOR_SPEED 100          // units a second, when the map gives none that works
#define DOOR_WAIT 2000          // milliseconds, likewise
// A longer wait is a broken value, not a door, and no move takes longer;
// the bound also keeps the level time plus either inside the int range.
#define DOOR_MAX_MSEC (3600 * 1000)

static void G_SetMoverOrigin(GEntity *ent, const vec3_t origin)
{
	VectorCopy(origin, ent->currentOrigin);
	VectorCopy(origin, ent->s.origin);
	VectorCopy(origin, ent->s.netorigin);
	gi.LinkEntity(ent);
}

static void G_StopMover(GEntity *ent, const vec3_t at)
{
	ent->s.pos.trType = TR_STATIONARY;
	VectorCopy(at, ent->s.pos.trBase);
	VectorClear(ent->s.pos.trDelta);
	G_SetMoverOrigin(ent, at);
}

static void G_StartMove(GEntity *ent, const vec3_t dest, moverState_t state)
{
	vec3_t delta;
	VectorSubtract(dest, ent->currentOrigin, delta);
	// A crawling door saturates rather than overflowing the level time.
	const int duration = std::clamp(Q_SaturateToInt(VectorLength(delta) * 1000.0f / ent->speed), 1, DOOR_MAX_MSEC);
	ent->s.pos.trType = TR_LINEAR_STOP;
	ent->s.pos.trTime = level.time;
	ent->s.pos.trDuration = duration;
	VectorCopy(ent->currentOrigin, ent->s.pos.trBase);
	VectorScale(delta, 1000.0f / duration, ent->s.pos.trDelta);
	ent->moverState = state;
	ent->moveDone = level.time + duration;
	gi.Sound(&ent->currentOrigin, ent->s.number, DOOR_SOUND_CHANNEL, DOOR_SOUND, 1.0f, DOOR_SOUND_MINDIST);
}

static bool G_PlayerNearDoor(const GEntity *door)
{
	vec3_t mins, maxs;
	for (int i = 0; i < 3; i++) {
		const float range = i < 2 ? DOOR_TRIGGER_RANGE : 0;
		mins[i] = door->pos1[i] + door->mins[i] - range;
		maxs[i] = door->pos1[i] + door->maxs[i] + range;
	}
	for (int i = 0; i < level.maxclients; i++) {
		const GEntity *ent = &g_entities[i];
		if (!ent->inuse || !ent->client) {
			continue;
		}
		if (ent->absmin[0] <= maxs[0] && ent->absmax[0] >= mins[0] && ent->absmin[1] <= maxs[1] &&
		    ent->absmax[1] >= mins[1] && ent->absmin[2] <= maxs[2] && ent->absmax[2] >= mins[2]) {
			return true;
		}
	}
	return false;
}

int G_DoorWait(double seconds)
{
	// Written so that NaN takes the default as well.
	if (!(seconds >= 0 && seconds * 1000 <= DOOR_MAX_MSEC)) {
		return DOOR_WAIT;
	}
	return (int)(seconds * 1000);
}

// True when a body stands where the door now is.
static bool G_DoorMeetsBody(const GEntity *door)
{
	static int list[MAX_GENTITIES];
	const int count = gi.AreaEntities(door->absmin, door->absmax, list, MAX_GENTITIES);
	for (int i = 0; i < count; i++) {
		const GEntity *other = &g_entities[list[i]];
		if (other == door || !other->inuse || other->bmodel || !(other->contents & CONTENTS_BODY)) {
			continue;
		}
		trace_t tr;
		gi.ClipToEntity(&tr, other->currentOrigin, other->mins, other->maxs, other->currentOrigin, door->s.number,
		                MASK_PLAYERSOLID);
		if (tr.startsolid) {
			return true;
		}
	}
	return false;
}

void G_SpawnDoor(GEntity *ent, const char *angle)
{
	if (!(ent->speed > 0 && std::isfinite(ent->speed))) {
		ent->speed = DOOR_SPEED;
	}
	VectorCopy(ent->currentOrigin, ent->pos1);
	VectorCopy(ent->pos1, ent->pos2);
	const float yaw = angle ? (float)atof(angle) : NAN;
	if (std::isfinite(yaw)) {
		// Along the yaw, out of the opening into the wall beside it.
		const float radians = yaw * (float)M_PI / 180.0f;
		vec3_t dir = {std::cos(radians), std::sin(radians), 0};
		float width = 0;
		for (int i = 0; i < 2; i++) {
			if (std::fabs(dir[i]) < 1e-6f) {
				dir[i] = 0;  // a right angle moves along one axis only
			}
			width += std::fabs(dir[i]) * std::max(ent->maxs[i] - ent->mins[i] - 2 * MODEL_BOUNDS_SPREAD, 0.0f);
		}
		VectorMA(ent->pos2, width + DOOR_TUCK, dir, ent->pos2);
	} else {
		// A player as tall as the doorway fits under it.
		ent->pos2[2] += ent->maxs[2] - ent->mins[2] + DOOR_CLEARANCE;
	}
	ent->moverState = MOVER_CLOSED;
	G_StopMover(ent, ent->pos1);
	// In the game state, so clients load it with the level.
	gi.SoundIndex(DOOR_SOUND);
}

void G_SetDoorOpen(GEntity *ent)
{
	gi.AdjustAreaPortalState(ent, qtrue);
	ent->moverState = MOVER_OPEN;
	ent->moveDone = level.time + ent->wait;
	G_StopMover(ent, ent->pos2);
}

void G_RunDoor(GEntity *ent)
{
	vec3_t origin;
	switch (ent->moverState) {
	case MOVER_CLOSED:
		if (G_PlayerNearDoor(ent)) {
			gi.AdjustAreaPortalState(ent, qtrue);
			G_StartMove(ent, ent->pos2, MOVER_OPENING);
		}
		break;
	case MOVER_OPENING:
		if (level.time >= ent->moveDone) {
			ent->moverState = MOVER_OPEN;
			ent->moveDone = level.time + ent->wait;
			G_StopMover(ent, ent->pos2);
		} else {
			EvaluateTrajectory(&ent->s.pos, level.time, origin);
			G_SetMoverOrigin(ent, origin);
		}
		break;
	case MOVER_OPEN:
		if (level.time < ent->moveDone) {
			break;
		}
		if (G_PlayerNearDoor(ent)) {
			ent->moveDone = level.time + ent->wait;
		} else {
			G_StartMove(ent, ent->pos1, MOVER_CLOSING);
		}
		break;
	case MOVER_CLOSING: {
		const bool done = level.time >= ent->moveDone;
		vec3_t was;
		VectorCopy(ent->currentOrigin, was);
		if (done) {
			VectorCopy(ent->pos1, origin);
		} else {
			EvaluateTrajectory(&ent->s.pos, level.time, origin);
		}
		G_SetMoverOrigin(ent, origin);
		if (G_DoorMeetsBody(ent)) {
			// Never through a body: back to where it was, and open again.
			G_SetMoverOrigin(ent, was);
			G_StartMove(ent, ent->pos2, MOVER_OPENING);
		} else if (done) {
			ent->moverState = MOVER_CLOSED;
			G_StopMover(ent, ent->pos1);
			gi.AdjustAreaPortalState(ent, qfalse);
		}
		break;
	}
	}
}
