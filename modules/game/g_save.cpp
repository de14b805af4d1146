// The module's saved-game files: the persistent player data carried from
// one level to the next ("spv") and the level itself ("sav"). Both are
// little-endian records written field by field.
//
// spv: "VGPS", int32 version, int32 health                        (12 bytes)
// sav: "VGLV", int32 version, int32 door state (1 = not shut),
//      int32 player present, float origin[3], float angles[3],
//      int32 health                                               (44 bytes)
#include "modules/game/g_local.h"

#include <cstring>

#define SAVE_VERSION 1
#define SPV_SIZE 12
#define SAV_SIZE 44

namespace {

struct Writer {
	byte data[SAV_SIZE];
	int size = 0;

	void Bytes(const void *p, int n)
	{
		memcpy(data + size, p, n);
		size += n;
	}
	void Int(int v)
	{
		const int le = LittleLong(v);
		Bytes(&le, 4);
	}
	void Float(float v)
	{
		const float le = LittleFloat(v);
		Bytes(&le, 4);
	}
};

struct Reader {
	const byte *data;
	int pos = 0;

	int Int()
	{
		int v;
		memcpy(&v, data + pos, 4);
		pos += 4;
		return LittleLong(v);
	}
	float Float()
	{
		float v;
		memcpy(&v, data + pos, 4);
		pos += 4;
		return LittleFloat(v);
	}
};

// Reads a whole file of the expected size and magic into out; false for a
// missing, short, long or foreign file.
bool ReadRecord(const char *path, const char *magic, int size, byte *out)
{
	void *buffer = nullptr;
	const int length = gi.FS_ReadFileEx(path, &buffer, qtrue);
	if (!buffer) {
		return false;
	}
	const bool ok = length == size && !memcmp(buffer, magic, 4);
	if (ok) {
		memcpy(out, buffer, size);
	}
	gi.FS_FreeFile(buffer);
	if (!ok) {
		return false;
	}
	Reader r{out};
	r.pos = 4;
	return r.Int() == SAVE_VERSION;
}

GEntity *FindDoor(void)
{
	for (int i = level.maxclients; i < level.numEntities; i++) {
		if (g_entities[i].inuse && !strcmp(g_entities[i].classname, "func_door")) {
			return &g_entities[i];
		}
	}
	return nullptr;
}

}  // namespace

void G_WritePersistant(const char *spvPath)
{
	const GEntity *player = &g_entities[0];
	Writer w;
	w.Bytes("VGPS", 4);
	w.Int(SAVE_VERSION);
	w.Int(player->inuse && player->client ? player->client->ps.stats[PM_STAT_HEALTH] : 0);

	const fileHandle_t f = gi.FS_FOpenFileWrite(spvPath);
	if (!f) {
		gi.Printf("Couldn't write %s\n", spvPath);
		return;
	}
	gi.FS_Write(w.data, w.size, f);
	gi.FS_FCloseFile(f);
}

qboolean G_ReadPersistant(const char *spvPath)
{
	byte data[SPV_SIZE];
	if (!ReadRecord(spvPath, "VGPS", SPV_SIZE, data)) {
		return qfalse;
	}
	Reader r{data};
	r.pos = 8;
	level.persistantHealth = r.Int();
	level.havePersistant = level.persistantHealth > 0;
	return qtrue;
}

void G_WriteLevel(const char *savPath, int)
{
	const GEntity *door = FindDoor();
	const GEntity *player = &g_entities[0];
	const bool havePlayer = player->inuse && player->client;

	Writer w;
	w.Bytes("VGLV", 4);
	w.Int(SAVE_VERSION);
	w.Int(door && door->moverState != MOVER_CLOSED);
	w.Int(havePlayer);
	for (int i = 0; i < 3; i++) {
		w.Float(havePlayer ? player->client->ps.origin[i] : 0.0f);
	}
	for (int i = 0; i < 3; i++) {
		w.Float(havePlayer ? player->client->ps.viewangles[i] : 0.0f);
	}
	w.Int(havePlayer ? player->client->ps.stats[PM_STAT_HEALTH] : 0);
	gi.FS_WriteFile(savPath, w.data, w.size);
}

qboolean G_LevelArchiveValid(const char *savPath)
{
	byte data[SAV_SIZE];
	return ReadRecord(savPath, "VGLV", SAV_SIZE, data) ? qtrue : qfalse;
}

qboolean G_ReadLevel(const char *savPath)
{
	byte data[SAV_SIZE];
	if (!ReadRecord(savPath, "VGLV", SAV_SIZE, data)) {
		return qfalse;
	}
	// The level's entities come from the map; the file holds what changed.
	G_ResetLevelEntities();
	if (!G_SpawnEntitiesFromString(CM_EntityString())) {
		return qfalse;
	}
	Reader r{data};
	r.pos = 8;
	const int doorOpen = r.Int();
	GEntity *door = FindDoor();
	if (doorOpen && door) {
		G_SetDoorOpen(door);
	}
	level.haveSavedPlayer = r.Int() != 0;
	for (int i = 0; i < 3; i++) {
		level.savedOrigin[i] = r.Float();
	}
	for (int i = 0; i < 3; i++) {
		level.savedAngles[i] = r.Float();
	}
	level.savedHealth = r.Int();
	return qtrue;
}
