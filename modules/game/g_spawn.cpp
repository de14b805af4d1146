// Spawning the level from the map's entity text: a block of "key" "value"
// pairs per entity, its "classname" choosing what the entity becomes.
#include "modules/game/g_local.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define MAX_SPAWN_VARS 64

struct SpawnVars {
	int count;
	char keys[MAX_SPAWN_VARS][G_NAME_CHARS];
	char values[MAX_SPAWN_VARS][MAX_TOKEN_CHARS];

	const char *Value(const char *key, const char *fallback) const
	{
		for (int i = 0; i < count; i++) {
			if (!Q_stricmp(keys[i], key)) {
				return values[i];
			}
		}
		return fallback;
	}
};

static void G_ParseVector(const char *text, vec3_t out)
{
	VectorClear(out);
	sscanf(text, "%f %f %f", &out[0], &out[1], &out[2]);
}

static void G_SetOrigin(GEntity *ent, const vec3_t origin)
{
	VectorCopy(origin, ent->currentOrigin);
	VectorCopy(origin, ent->s.origin);
	VectorCopy(origin, ent->s.netorigin);
	VectorCopy(origin, ent->s.pos.trBase);
	ent->s.pos.trType = TR_STATIONARY;
}

// "angles" as pitch yaw roll, or "angle" as the yaw alone.
static void G_SpawnAngles(const SpawnVars &vars, vec3_t angles)
{
	VectorClear(angles);
	const char *text = vars.Value("angles", nullptr);
	if (text) {
		G_ParseVector(text, angles);
	} else {
		angles[1] = (float)atof(vars.Value("angle", "0"));
	}
	// "nan" or "inf" is no direction: such an angle is 0.
	for (int i = 0; i < 3; i++) {
		if (!std::isfinite(angles[i])) {
			angles[i] = 0;
		}
	}
}

static void SP_worldspawn(GEntity *, const SpawnVars &vars)
{
	GEntity *world = &g_entities[ENTITYNUM_WORLD];
	G_InitEntity(world, ENTITYNUM_WORLD);
	Q_strncpyz(world->classname, "worldspawn", sizeof(world->classname));
	gi.SetConfigstring(CS_LEVELNAME, vars.Value("message", ""));
	gi.SetFarPlane(atoi(vars.Value("farplane", "0")));
}

static void SP_info_player_start(GEntity *ent, const SpawnVars &vars)
{
	vec3_t origin;
	G_ParseVector(vars.Value("origin", "0 0 0"), origin);
	// Players stand on their feet: the point goes down to the floor below
	// it, so that the whole body fits in a low room.
	trace_t tr;
	vec3_t below;
	VectorCopy(origin, below);
	below[2] -= 4096;
	gi.Trace(&tr, origin, nullptr, nullptr, below, ENTITYNUM_NONE, MASK_PLAYERSOLID, 0);
	if (!tr.allsolid) {
		VectorCopy(tr.endpos, origin);
	}
	G_SetOrigin(ent, origin);
	// A marker only: nothing to collide with, nothing to send.
	ent->svFlags |= SVF_NOCLIENT;
	if (level.numSpawnPoints == G_MAX_SPAWN_POINTS) {
		gi.DPrintf("info_player_start: more than %i, this one is not used\n", G_MAX_SPAWN_POINTS);
		return;
	}
	VectorCopy(origin, level.spawnOrigins[level.numSpawnPoints]);
	G_SpawnAngles(vars, level.spawnAngles[level.numSpawnPoints]);
	level.numSpawnPoints++;
}

// The entity stands at its "origin", turned by its angles.
static void G_PlaceFromVars(GEntity *ent, const SpawnVars &vars)
{
	vec3_t origin;
	G_ParseVector(vars.Value("origin", "0 0 0"), origin);
	G_SetOrigin(ent, origin);
	G_SpawnAngles(vars, ent->currentAngles);
	VectorCopy(ent->currentAngles, ent->s.angles);
	VectorCopy(ent->currentAngles, ent->s.netangles);
}

// The box of a vertex-animated model's first frame, the one a map model is
// drawn in, read from the file's frame record (the server knows only TIKI
// models): a frame it never shows (the lamp's lean) would widen the box on
// both sides. False for a file that is not one or whose record lies
// outside it.
static bool G_Md3Bounds(const char *name, vec3_t mins, vec3_t maxs)
{
	enum { HEADER = 108, NUM_FRAMES = 76, OFS_FRAMES = 92, FRAME = 56 };
	void *buffer = nullptr;
	const int length = gi.FS_ReadFileEx(name, &buffer, qtrue);
	if (length < HEADER || !buffer) {
		if (buffer) {
			gi.FS_FreeFile(buffer);
		}
		return false;
	}
	const byte *data = (const byte *)buffer;
	auto readInt = [data](int at) {
		int v;
		memcpy(&v, data + at, sizeof(v));
		return LittleLong(v);
	};
	const int frames = readInt(NUM_FRAMES), first = readInt(OFS_FRAMES);
	bool found = memcmp(data, "IDP3", 4) == 0 && frames > 0 && first >= HEADER && first <= length &&
	             frames <= (length - first) / FRAME;
	if (found) {
		float box[6];
		memcpy(box, data + first, sizeof(box));
		for (float &v : box) {
			v = LittleFloat(v);
			found = found && std::isfinite(v) && std::fabs(v) < 4096;
		}
		ClearBounds(mins, maxs);
		AddPointToBounds(box, mins, maxs);
		AddPointToBounds(box + 3, mins, maxs);
	}
	gi.FS_FreeFile(buffer);
	return found;
}

// A map model is solid, a box round what is drawn: the bounds a skeletal
// model declares over all its animations (which the clients play), or a
// vertex model's first frame, turned by its yaw, to the nearest unit.
// Clients get an entity's box packed as whole units about its origin, the
// same on both sides in x and in y, and predict against that: the server
// collides with the same box. A model drawn off to one side of its origin
// therefore gets a box as far out on the other side, where nothing is
// drawn: models are made to stand centred on their origin. Things in the
// room are walked round and hidden behind, never climbed like a stair: a
// box lower than a step rises to just above one.
static void G_SetModelBox(GEntity *ent, const char *name)
{
	vec3_t mins, maxs;
	gi.CalculateBounds(ent->s.modelindex, 1.0f, mins, maxs);
	if (!gi.IsModel(ent->s.modelindex) && !G_Md3Bounds(name, mins, maxs)) {
		VectorSet(mins, -8, -8, 0);
		VectorSet(maxs, 8, 8, 16);
	}
	const float yaw = ent->currentAngles[1] * (float)(M_PI / 180.0);
	const float c = std::fabs(std::cos(yaw)), s = std::fabs(std::sin(yaw));
	float half[2];
	for (int i = 0; i < 2; i++) {
		half[i] = std::max(std::fabs(mins[i]), std::fabs(maxs[i]));
	}
	const float x = std::round(c * half[0] + s * half[1]), y = std::round(s * half[0] + c * half[1]);
	VectorSet(ent->mins, -x, -y, 0);
	VectorSet(ent->maxs, x, y, std::max(std::round(maxs[2]), PM_STEP_HEIGHT + 1));
}

// spawnflags 1: sent to every client; 2: never sent, and then not solid
// either: a client predicts its player against the things it is sent, and
// one it never sees must not stop a body its own prediction lets through.
static void SP_misc_model(GEntity *ent, const SpawnVars &vars)
{
	G_PlaceFromVars(ent, vars);
	const char *model = vars.Value("model", "");
	gi.setmodel(ent, model);
	G_SetModelBox(ent, model);
	ent->solidType = SOLID_BBOX;
	ent->contents = CONTENTS_SOLID;
	if (ent->spawnflags & 1) {
		ent->svFlags |= SVF_BROADCAST;
	}
	if (ent->spawnflags & 2) {
		ent->svFlags |= SVF_NOCLIENT;
		ent->solidType = SOLID_NOT;
		ent->contents = 0;
	}
	gi.LinkEntity(ent);
}

static void SP_func_door(GEntity *ent, const SpawnVars &vars)
{
	ent->speed = (float)atof(vars.Value("speed", "100"));
	ent->wait = G_DoorWait(atof(vars.Value("wait", "2")));
	ent->solidType = SOLID_BSP;
	ent->contents = CONTENTS_SOLID;
	gi.SetBrushModel(ent, vars.Value("model", ""));
	G_SpawnDoor(ent, vars.Value("angle", nullptr));
}

// A point in a mirror panel's plane, sent to the clients that can see it,
// whose modules then draw the mirror view through the panel. The mirror's
// camera stands at the point itself; the entities seen from there are
// marked as seen in portals, so the mirror view draws them too.
static void SP_misc_portal_surface(GEntity *ent, const SpawnVars &vars)
{
	G_PlaceFromVars(ent, vars);
	ent->s.eType = ET_MIRROR;
	VectorCopy(ent->s.origin, ent->s.origin2);
	ent->svFlags |= SVF_SENDWITHOUTMODEL | SVF_PORTAL;
	ent->solidType = SOLID_NOT;
	gi.LinkEntity(ent);
}

// The point the world's portal sky is seen from, its angles turning that
// view. The server sends it to every client while the sky portal is on.
static void SP_info_sky_camera(GEntity *ent, const SpawnVars &vars)
{
	// The server takes one sky origin a view and drops the level on a
	// second: a map with two keeps its first.
	for (int i = level.maxclients; i < level.numEntities; i++) {
		const GEntity *other = &g_entities[i];
		if (other != ent && other->inuse && (other->s.renderfx & G_RENDERFX_SKYORIGIN)) {
			gi.Printf("WARNING: a second info_sky_camera at %s is ignored\n", vars.Value("origin", ""));
			G_FreeEntity(ent);
			return;
		}
	}
	G_PlaceFromVars(ent, vars);
	ent->s.renderfx |= G_RENDERFX_SKYORIGIN;
	ent->solidType = SOLID_NOT;
	gi.LinkEntity(ent);
	gi.SetSkyPortal(qtrue);
}

struct SpawnFunction {
	const char *classname;
	void (*spawn)(GEntity *ent, const SpawnVars &vars);
};

static const SpawnFunction spawnFunctions[] = {
	{"info_player_start", SP_info_player_start},
	{"misc_model", SP_misc_model},
	{"func_door", SP_func_door},
	{"info_sky_camera", SP_info_sky_camera},
	{"misc_portal_surface", SP_misc_portal_surface},
};

static void G_SpawnFromVars(const SpawnVars &vars)
{
	const char *classname = vars.Value("classname", "");
	if (!Q_stricmp(classname, "worldspawn")) {
		SP_worldspawn(nullptr, vars);
		return;
	}
	for (const SpawnFunction &f : spawnFunctions) {
		if (Q_stricmp(f.classname, classname)) {
			continue;
		}
		GEntity *ent = G_Spawn();
		if (!ent) {
			return;
		}
		Q_strncpyz(ent->classname, f.classname, sizeof(ent->classname));
		Q_strncpyz(ent->targetname, vars.Value("targetname", ""), sizeof(ent->targetname));
		Q_strncpyz(ent->parentname, vars.Value("parent", ""), sizeof(ent->parentname));
		ent->spawnflags = atoi(vars.Value("spawnflags", "0"));
		f.spawn(ent, vars);
		return;
	}
	gi.DPrintf("%s doesn't have a spawn function\n", classname);
}

// Attachments are named, so they are resolved once every entity exists.
static void G_FindParents(void)
{
	for (int i = level.maxclients; i < level.numEntities; i++) {
		GEntity *child = &g_entities[i];
		if (!child->inuse || !child->parentname[0]) {
			continue;
		}
		for (int j = level.maxclients; j < level.numEntities; j++) {
			const GEntity *parent = &g_entities[j];
			if (j != i && parent->inuse && !Q_stricmp(parent->targetname, child->parentname)) {
				child->s.parent = j;
				break;
			}
		}
		if (child->s.parent == ENTITYNUM_NONE) {
			gi.DPrintf("%s: no parent named %s\n", child->classname, child->parentname);
		}
	}
}

bool G_SpawnEntitiesFromString(const char *entityString)
{
	static SpawnVars vars;
	const char *p = entityString;
	for (;;) {
		const char *token = COM_Parse(&p);
		if (!p || !token[0]) {
			break;
		}
		if (strcmp(token, "{")) {
			G_Error("G_SpawnEntities: found %s when expecting {", token);
			return false;
		}
		vars.count = 0;
		for (;;) {
			token = COM_Parse(&p);
			if (!p) {
				G_Error("G_SpawnEntities: EOF without closing brace");
				return false;
			}
			if (!strcmp(token, "}")) {
				break;
			}
			if (vars.count == MAX_SPAWN_VARS) {
				G_Error("G_SpawnEntities: too many keys in one entity");
				return false;
			}
			Q_strncpyz(vars.keys[vars.count], token, sizeof(vars.keys[0]));
			token = COM_Parse(&p);
			if (!p || !strcmp(token, "}")) {
				G_Error("G_SpawnEntities: key %s without a value", vars.keys[vars.count]);
				return false;
			}
			Q_strncpyz(vars.values[vars.count], token, sizeof(vars.values[0]));
			vars.count++;
		}
		G_SpawnFromVars(vars);
		if (globals.errorMessage) {
			return false;
		}
	}
	G_FindParents();
	return true;
}

void G_SpawnEntities(const char *mapName, const char *entityString, int)
{
	Q_strncpyz(level.mapname, mapName, sizeof(level.mapname));
	G_ResetLevelEntities();
	G_SpawnEntitiesFromString(entityString);
}
