// Players: connecting, entering the level at the spawn point, running their
// user commands through the shared player movement, leaving.
#include "modules/game/g_local.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#define PLAYER_HEALTH 100
#define PLAYER_SPEED 250
#define PLAYER_GRAVITY 800
// Farther than any map reaches.
#define VIEWPOS_LIMIT 131072.0f

// The client record of an entity the server hands over, or NULL when the
// entity is not one of the player slots.
static GClient *G_ClientForEntity(const gentity_t *ent, int *clientNum)
{
	const int num = G_EntityNum(ent);
	if (num < 0 || num >= level.maxclients) {
		return nullptr;
	}
	*clientNum = num;
	return &g_clients[num];
}

const char *G_ClientConnect(int clientNum, qboolean firstTime)
{
	if (clientNum < 0 || clientNum >= level.maxclients) {
		return "No player slot for this client.";
	}
	GClient *client = &g_clients[clientNum];
	memset(client, 0, sizeof(*client));
	client->connected = 1;

	char userinfo[MAX_INFO_STRING];
	gi.GetUserinfo(clientNum, userinfo, sizeof(userinfo));
	Q_strncpyz(client->netname, Info_ValueForKey(userinfo, "name"), sizeof(client->netname));
	if (firstTime) {
		gi.DPrintf("%s connecting\n", client->netname);
	}
	return nullptr;
}

// Whether another player's body overlaps a standing body at `origin`.
static bool G_SpawnPointTaken(const vec3_t origin, int clientNum)
{
	for (int i = 0; i < level.maxclients; i++) {
		const GEntity *other = &g_entities[i];
		if (i == clientNum || !other->inuse || !other->client) {
			continue;
		}
		bool overlaps = true;
		for (int k = 0; k < 3 && overlaps; k++) {
			overlaps = origin[k] + (k == 2 ? PM_HULL_HEIGHT : PM_HULL_HALFWIDTH) > other->currentOrigin[k] + other->mins[k] &&
			           origin[k] + (k == 2 ? 0 : -PM_HULL_HALFWIDTH) < other->currentOrigin[k] + other->maxs[k];
		}
		if (overlaps) {
			return true;
		}
	}
	return false;
}

// The first player start no other player stands on; the first of all when
// every one is taken; -1 when the map has none.
static int G_FreeSpawnPoint(int clientNum)
{
	for (int i = 0; i < level.numSpawnPoints; i++) {
		if (!G_SpawnPointTaken(level.spawnOrigins[i], clientNum)) {
			return i;
		}
	}
	return level.numSpawnPoints > 0 ? 0 : -1;
}

// The player state of a fresh player at the spawn point (or at the place a
// saved level left it).
static void G_PlacePlayer(GEntity *ent, GClient *client, int clientNum, const usercmd_t *cmd)
{
	playerState_t *ps = &client->ps;
	memset(ps, 0, sizeof(*ps));
	ps->clientNum = clientNum;
	ps->commandTime = cmd->serverTime;
	ps->pm_type = PM_NORMAL;
	ps->gravity = PLAYER_GRAVITY;
	ps->speed = PLAYER_SPEED;
	ps->groundEntityNum = ENTITYNUM_NONE;
	ps->viewheight = PM_VIEWHEIGHT;
	ps->stats[PM_STAT_HEALTH] = PLAYER_HEALTH;
	G_GiveDemoItems(ps);

	vec3_t angles;
	const int spawn = G_FreeSpawnPoint(clientNum);
	if (spawn < 0) {
		VectorClear(ps->origin);
		VectorClear(angles);
	} else {
		VectorCopy(level.spawnOrigins[spawn], ps->origin);
		VectorCopy(level.spawnAngles[spawn], angles);
	}
	if (clientNum == 0 && level.haveSavedPlayer) {
		VectorCopy(level.savedOrigin, ps->origin);
		VectorCopy(level.savedAngles, angles);
		ps->stats[PM_STAT_HEALTH] = level.savedHealth;
		level.haveSavedPlayer = 0;
	} else if (clientNum == 0 && level.havePersistant) {
		ps->stats[PM_STAT_HEALTH] = level.persistantHealth;
	}
	for (int i = 0; i < 3; i++) {
		ps->delta_angles[i] = ANGLE2SHORT(angles[i]) - cmd->angles[i];
	}
	VectorCopy(angles, ps->viewangles);

	VectorCopy(ps->origin, ent->currentOrigin);
	VectorCopy(ps->origin, ent->s.origin);
	VectorCopy(ps->origin, ent->s.netorigin);
}

void G_ClientBegin(gentity_t *e, usercmd_t *cmd)
{
	int clientNum;
	GClient *client = G_ClientForEntity(e, &clientNum);
	if (!client) {
		G_Error("ClientBegin: entity %i is not a player slot", e->s.number);
		return;
	}
	GEntity *ent = &g_entities[clientNum];
	G_InitEntity(ent, clientNum);
	Q_strncpyz(ent->classname, "player", sizeof(ent->classname));
	ent->client = client;
	ent->s.clientNum = clientNum;
	ent->solidType = SOLID_BBOX;
	ent->contents = CONTENTS_BODY;
	ent->svFlags |= SVF_SENDWITHOUTMODEL;
	VectorSet(ent->mins, -PM_HULL_HALFWIDTH, -PM_HULL_HALFWIDTH, 0);
	VectorSet(ent->maxs, PM_HULL_HALFWIDTH, PM_HULL_HALFWIDTH, PM_HULL_HEIGHT);
	G_PlacePlayer(ent, client, clientNum, cmd);
	gi.LinkEntity(ent);
	gi.GameSendServerCommand(-1, "print \"%s entered the game\n\"", client->netname);
}

void G_ClientUserinfoChanged(gentity_t *e, const char *userinfo)
{
	int clientNum;
	GClient *client = G_ClientForEntity(e, &clientNum);
	if (client) {
		Q_strncpyz(client->netname, Info_ValueForKey(userinfo, "name"), sizeof(client->netname));
	}
}

void G_ClientDisconnect(gentity_t *e)
{
	int clientNum;
	GClient *client = G_ClientForEntity(e, &clientNum);
	if (!client) {
		return;
	}
	if (g_entities[clientNum].inuse) {
		G_FreeEntity(&g_entities[clientNum]);
	}
	client->connected = 0;
}

// A developer's aid moves the player wherever asked; a body in a wall or a
// view from inside the ceiling is easily taken for a drawing fault, so the
// console says so.
static void G_WarnViewPosInSolid(int clientNum, const vec3_t origin)
{
	// Feet on the floor or a side against a wall touch it: only a body a
	// unit into something is inside.
	const GEntity *ent = &g_entities[clientNum];
	vec3_t mins, maxs;
	for (int i = 0; i < 3; i++) {
		mins[i] = ent->mins[i] + 1;
		maxs[i] = ent->maxs[i] - 1;
	}
	trace_t tr;
	gi.Trace(&tr, origin, mins, maxs, origin, clientNum, MASK_PLAYERSOLID, 0);
	if (tr.startsolid || tr.allsolid) {
		gi.GameSendServerCommand(clientNum,
		                         "print \"setviewpos: the body at %.0f %.0f %.0f (the feet; the eye is %i above) "
		                         "is inside something solid\n\"",
		                         origin[0], origin[1], origin[2], g_clients[clientNum].ps.viewheight);
	}
}

// "setviewpos x y z yaw [pitch]": puts the player's feet at x y z (the eye
// is PM_VIEWHEIGHT above them, a standing body PM_HULL_HEIGHT tall), looking
// that way. A cheat: the level must have been started with devmap.
static bool G_SetViewPosCommand(int clientNum)
{
	if (Q_stricmp(gi.Cmd_Argv(0), "setviewpos")) {
		return false;
	}
	if (!gi.Cvar_Get("cheats", "0", 0)->integer) {
		gi.GameSendServerCommand(clientNum, "print \"Cheats are not enabled on this server.\n\"");
		return true;
	}
	if (gi.Cmd_Argc() < 5) {
		gi.GameSendServerCommand(clientNum, "print \"Usage: setviewpos x y z yaw [pitch]\n\"");
		return true;
	}
	float values[5] = {0, 0, 0, 0, 0};
	for (int i = 0; i < 5 && i + 1 < gi.Cmd_Argc(); i++) {
		values[i] = (float)atof(gi.Cmd_Argv(i + 1));
		// Angles end as 16-bit integers and positions inside the world.
		if (!std::isfinite(values[i]) || (i < 3 && std::fabs(values[i]) > VIEWPOS_LIMIT)) {
			gi.GameSendServerCommand(clientNum, "print \"setviewpos: %s is out of range\n\"", gi.Cmd_Argv(i + 1));
			return true;
		}
	}
	GClient *client = &g_clients[clientNum];
	G_WarnViewPosInSolid(clientNum, values);
	VectorCopy(values, client->viewPosOrigin);
	VectorSet(client->viewPosAngles, std::fmod(values[4], 360.0f), std::fmod(values[3], 360.0f), 0);
	client->viewPosPending = true;
	return true;
}

// The move of "setviewpos": the view angles are the command's plus the
// delta angles, so the delta takes up the difference.
static void G_MakeViewPosMove(GEntity *ent, GClient *client, const usercmd_t *cmd)
{
	playerState_t *ps = &client->ps;
	client->viewPosPending = false;
	VectorCopy(client->viewPosOrigin, ps->origin);
	VectorClear(ps->velocity);
	for (int i = 0; i < 3; i++) {
		ps->delta_angles[i] = ANGLE2SHORT(client->viewPosAngles[i]) - cmd->angles[i];
	}
	VectorCopy(client->viewPosAngles, ps->viewangles);
	ps->groundEntityNum = ENTITYNUM_NONE;
	VectorCopy(ps->origin, ent->currentOrigin);
}

void G_ClientCommand(gentity_t *e)
{
	int clientNum;
	if (G_ClientForEntity(e, &clientNum) && !G_ItemCommand(clientNum) && !G_SetViewPosCommand(clientNum)) {
		gi.GameSendServerCommand(clientNum, "print \"Unknown command: %s\n\"", gi.Cmd_Argv(0));
	}
}

// Moving down crouches; the player stands up again only where a standing
// body fits.
static void G_CheckDuck(const GEntity *ent, GClient *client, const usercmd_t *cmd)
{
	playerState_t *ps = &client->ps;
	if (cmd->upmove < 0) {
		ps->pm_flags |= PMF_DUCKED;
		return;
	}
	if (!(ps->pm_flags & PMF_DUCKED)) {
		return;
	}
	trace_t tr;
	const vec3_t mins = {-PM_HULL_HALFWIDTH, -PM_HULL_HALFWIDTH, 0};
	const vec3_t maxs = {PM_HULL_HALFWIDTH, PM_HULL_HALFWIDTH, PM_HULL_HEIGHT};
	gi.Trace(&tr, ps->origin, mins, maxs, ps->origin, ent->s.number, MASK_PLAYERSOLID, 1);
	if (!tr.startsolid) {
		ps->pm_flags &= ~PMF_DUCKED;
	}
}

void G_ClientThink(gentity_t *e, usercmd_t *cmd)
{
	int clientNum;
	GClient *client = G_ClientForEntity(e, &clientNum);
	GEntity *ent = client ? &g_entities[clientNum] : nullptr;
	if (!ent || !ent->inuse || ent->client != client) {
		G_Error("ClientThink: entity %i is not a player in the game", e->s.number);
		return;
	}

	if (client->viewPosPending) {
		G_MakeViewPosMove(ent, client, cmd);
	}
	G_CheckDuck(ent, client, cmd);

	pmove_t pm;
	memset(&pm, 0, sizeof(pm));
	pm.ps = &client->ps;
	pm.cmd = *cmd;
	pm.tracemask = MASK_PLAYERSOLID;
	pm.trace = gi.Trace;
	pm.pointcontents = gi.PointContents;
	Pmove(&pm);

	VectorCopy(client->ps.origin, ent->currentOrigin);
	VectorCopy(client->ps.origin, ent->s.origin);
	VectorCopy(client->ps.origin, ent->s.netorigin);
	VectorCopy(client->ps.origin, ent->s.pos.trBase);
	VectorSet(ent->s.angles, 0, client->ps.viewangles[1], 0);
	VectorCopy(ent->s.angles, ent->s.netangles);
	// A command the movement did not run (one not later than the last)
	// sets no hull: the body keeps the one it has.
	if (pm.maxs[2] > pm.mins[2]) {
		VectorCopy(pm.mins, ent->mins);
		VectorCopy(pm.maxs, ent->maxs);
	}
	ent->s.groundEntityNum = client->ps.groundEntityNum;
	gi.LinkEntity(ent);
}
