// Saved games: the server header with the area-portal state (".ssv"), the
// game module's level and persistent data (".sav", ".spv") and the small
// screenshot (".tga"), all sharing one save name (sv_savegame.cpp).
#pragma once

#include "server/server.h"

// The ".ssv" header: int32 time, int32 serverTime, then three text fields.
#define SAVEGAME_TEXT_LENGTH 64
#define SAVEGAME_HEADER_SIZE (4 + 4 + 3 * SAVEGAME_TEXT_LENGTH)
// Save names become file names and command text: at most this many of the
// characters SV_ValidSaveName allows.
#define MAX_SAVENAME_LENGTH 40
// A loaded server time must leave room before the clock wraps.
#define SAVEGAME_MAX_SERVER_TIME 0x70000000

typedef struct {
	int time;        // wall clock of the save, seconds since 1970
	int serverTime;  // svs.time when saved
	char comment[SAVEGAME_TEXT_LENGTH];
	char mapName[SAVEGAME_TEXT_LENGTH];
	char saveName[SAVEGAME_TEXT_LENGTH];
} savegameHeader_t;

// Letters, digits, '_' and '-', 1 to MAX_SAVENAME_LENGTH of them.
qboolean SV_ValidSaveName(const char *name);

void SV_SaveGame(const char *name, int autosave);
// The first free automatic name made from `base`.
void SV_SavegameFilename(const char *base, char *out, int size);
int SV_ArchiveServerFile(int loading, int autosave);
int SV_ArchiveLevelFile(int loading);
int SV_ArchivePersistantFile(int loading);
void SV_CopyPersistantFile(int toCurrent);

// Reads and checks the header of the save `name` without changing anything;
// qfalse after printing why it cannot be used.
qboolean SV_ReadSavegameHeader(const char *name, savegameHeader_t *header);

void SV_Savegame_f(void);
void SV_Autosavegame_f(void);
void SV_Loadgame_f(void);
void SV_Loadbrokengame_f(void);
