// Saving and loading games. A save is four files sharing one name: the
// server's header with the area-portal state (".ssv"), the game module's
// level (".sav") and persistent player data (".spv"), and a screenshot
// (".tga") that the client makes. The working save "current" carries the
// player from one level to the next.
#include "server/sv_savegame.h"

#include <string.h>
#include <time.h>

#include "common/cmd.h"
#include "common/common.h"
#include "common/files.h"
#include "server/sv_game.h"

#define SAVESHOT_SIZE 256
#define MAX_AUTOSAVES 9999

/*
==============================================================================

Names

==============================================================================
*/

static bool SV_SaveNameChar(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

qboolean SV_ValidSaveName(const char *name)
{
	const size_t length = strlen(name);
	if (length == 0 || length > MAX_SAVENAME_LENGTH) {
		return qfalse;
	}
	for (size_t i = 0; i < length; i++) {
		if (!SV_SaveNameChar(name[i])) {
			return qfalse;
		}
	}
	return qtrue;
}

// The base name of a map as a save stores it: plain path segments joined
// by '/', so that it can go back into "map" command text and a file name.
static bool SV_ValidSavedMapName(const char *name)
{
	const size_t length = strlen(name);
	if (length == 0 || length >= SAVEGAME_TEXT_LENGTH || name[0] == '/' || name[length - 1] == '/') {
		return false;
	}
	for (size_t i = 0; i < length; i++) {
		if (name[i] == '/') {
			if (name[i + 1] == '/') {
				return false;
			}
		} else if (!SV_SaveNameChar(name[i])) {
			return false;
		}
	}
	return true;
}

// The archive file name of a save, copied out of the shared buffer.
static void SV_ArchiveName(const char *name, const char *extension, char *out, int size)
{
	Q_strncpyz(out, Com_GetArchiveFileName(name, extension), size);
}

static bool SV_FileExists(const char *path)
{
	return FS_ReadFileEx(path, nullptr, qtrue) > 0;
}

void SV_SavegameFilename(const char *base, char *out, int size)
{
	for (int i = 0; i <= MAX_AUTOSAVES; i++) {
		Com_sprintf(out, size, "%s%i%i%i%i", base, i / 1000 % 10, i / 100 % 10, i / 10 % 10, i % 10);
		char path[MAX_OSPATH];
		SV_ArchiveName(out, "ssv", path, sizeof(path));
		if (!SV_FileExists(path)) {
			return;
		}
	}
	// All taken: the last one is overwritten.
}

/*
==============================================================================

The ".ssv" header

==============================================================================
*/

static void SV_PutLong(byte *p, int value)
{
	const uint32_t v = (uint32_t)value;
	p[0] = (byte)v;
	p[1] = (byte)(v >> 8);
	p[2] = (byte)(v >> 16);
	p[3] = (byte)(v >> 24);
}

static int SV_GetLong(const byte *p)
{
	return (int)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

// A text field always ends inside its 64 bytes, so a reader never runs on.
static void SV_PutText(byte *p, const char *text)
{
	memset(p, 0, SAVEGAME_TEXT_LENGTH);
	Q_strncpyz((char *)p, text, SAVEGAME_TEXT_LENGTH);
}

static bool SV_GetText(const byte *p, char *out)
{
	if (!memchr(p, 0, SAVEGAME_TEXT_LENGTH)) {
		return false;
	}
	Q_strncpyz(out, (const char *)p, SAVEGAME_TEXT_LENGTH);
	return true;
}

static void SV_EncodeHeader(const savegameHeader_t *header, byte *out)
{
	SV_PutLong(out, header->time);
	SV_PutLong(out + 4, header->serverTime);
	SV_PutText(out + 8, header->comment);
	SV_PutText(out + 8 + SAVEGAME_TEXT_LENGTH, header->mapName);
	SV_PutText(out + 8 + 2 * SAVEGAME_TEXT_LENGTH, header->saveName);
}

// Empty when the bytes make a header that may be used, else why not.
static const char *SV_DecodeHeader(const byte *in, savegameHeader_t *header)
{
	header->time = SV_GetLong(in);
	header->serverTime = SV_GetLong(in + 4);
	if (!SV_GetText(in + 8, header->comment) || !SV_GetText(in + 8 + SAVEGAME_TEXT_LENGTH, header->mapName) ||
	    !SV_GetText(in + 8 + 2 * SAVEGAME_TEXT_LENGTH, header->saveName)) {
		return "unterminated text field";
	}
	if (header->serverTime < 0 || header->serverTime > SAVEGAME_MAX_SERVER_TIME) {
		return "bad server time";
	}
	if (!SV_ValidSavedMapName(header->mapName)) {
		return "bad map name";
	}
	return "";
}

qboolean SV_ReadSavegameHeader(const char *name, savegameHeader_t *header)
{
	char path[MAX_OSPATH];
	SV_ArchiveName(name, "ssv", path, sizeof(path));
	fileHandle_t f = 0;
	const int length = FS_FOpenFileRead(path, &f, qfalse, qtrue);
	if (!f || length < 0) {
		Com_Printf("Couldn't read %s\n", path);
		return qfalse;
	}

	// Header and area count first; the portal block must then fill the rest
	// exactly, so that a load never starts on a cut or padded file.
	byte data[SAVEGAME_HEADER_SIZE + 4];
	const int got = FS_Read(data, (int)sizeof(data), f);
	FS_FCloseFile(f);
	const char *problem = "";
	if (got != (int)sizeof(data)) {
		problem = "file is truncated";
	} else {
		problem = SV_DecodeHeader(data, header);
	}
	if (!*problem) {
		const int numAreas = SV_GetLong(data + SAVEGAME_HEADER_SIZE);
		const int64_t expected = (int64_t)sizeof(data) + 4 * (int64_t)numAreas * numAreas;
		if (numAreas < 0 || numAreas > MAX_MAP_AREAS) {
			problem = "bad area count";
		} else if (length < expected) {
			problem = "file is truncated";
		} else if (length > expected) {
			problem = "bad area count";
		}
	}
	if (*problem) {
		Com_Printf("Damaged savegame %s: %s\n", path, problem);
		return qfalse;
	}
	return qtrue;
}

static int SV_WriteServerFile(int autosave)
{
	char path[MAX_OSPATH];
	SV_ArchiveName(svs.saveName, "ssv", path, sizeof(path));
	const fileHandle_t f = FS_FOpenFileWrite(path);
	if (!f) {
		Com_Printf("Couldn't write %s\n", path);
		return 0;
	}

	savegameHeader_t header;
	memset(&header, 0, sizeof(header));
	header.time = (int)(int64_t)time(nullptr);
	header.serverTime = svs.time;
	const char *levelName = SV_GetConfigstring(CSTR_LEVELNAME);
	if (autosave) {
		Com_sprintf(header.comment, sizeof(header.comment), "Starting %s", levelName);
	} else {
		Q_strncpyz(header.comment, levelName, sizeof(header.comment));
	}
	Q_strncpyz(header.mapName, svs.mapName, sizeof(header.mapName));
	Q_strncpyz(header.saveName, svs.saveName, sizeof(header.saveName));

	byte data[SAVEGAME_HEADER_SIZE];
	SV_EncodeHeader(&header, data);
	const int written = FS_Write(data, (int)sizeof(data), f);
	CM_WritePortalState(f);
	FS_FCloseFile(f);
	if (written != (int)sizeof(data)) {
		// A header that is not whole must not be offered for loading.
		Com_Printf("Couldn't write %s\n", path);
		FS_DeleteFile(path);
		return 0;
	}

	// The picture is the client's; a server without one has nothing to show.
	if (com_cl_running && com_cl_running->integer) {
		char shot[MAX_OSPATH];
		SV_ArchiveName(svs.saveName, "tga", shot, sizeof(shot));
		Cbuf_ExecuteText(EXEC_NOW, va("saveshot %s %i %i\n", shot, SAVESHOT_SIZE, SAVESHOT_SIZE));
	}
	return 1;
}

int SV_ArchiveServerFile(int loading, int autosave)
{
	if (!loading) {
		return SV_WriteServerFile(autosave);
	}
	savegameHeader_t header;
	if (!SV_ReadSavegameHeader(svs.saveName, &header)) {
		return 0;
	}
	Q_strncpyz(svs.mapName, header.mapName, sizeof(svs.mapName));
	svs.time = header.serverTime;
	return 1;
}

/*
==============================================================================

The module's files

==============================================================================
*/

// Sets the portal references from the save, after the module took the level.
static void SV_ReadPortalState(void)
{
	char path[MAX_OSPATH];
	SV_ArchiveName(svs.saveName, "ssv", path, sizeof(path));
	fileHandle_t f = 0;
	FS_FOpenFileRead(path, &f, qfalse, qtrue);
	if (!f) {
		Com_Error(ERR_DROP, "Couldn't read %s", path);
	}
	byte skip[SAVEGAME_HEADER_SIZE];
	if (FS_Read(skip, (int)sizeof(skip), f) != (int)sizeof(skip)) {
		FS_FCloseFile(f);
		Com_Error(ERR_DROP, "Damaged savegame %s: file is truncated", path);
	}
	try {
		CM_ReadPortalState(f);
	} catch (const comError_t &) {
		FS_FCloseFile(f);
		throw;
	}
	FS_FCloseFile(f);
}

int SV_ArchiveLevelFile(int loading)
{
	if (!ge) {
		return 0;
	}
	char path[MAX_OSPATH];
	SV_ArchiveName(svs.saveName, "sav", path, sizeof(path));
	if (!loading) {
		ge->WriteLevel(path, 0);
		return 1;
	}
	if (!ge->ReadLevel(path)) {
		return 0;
	}
	SV_ReadPortalState();
	return 1;
}

int SV_ArchivePersistantFile(int loading)
{
	if (!ge) {
		return 0;
	}
	char path[MAX_OSPATH];
	SV_ArchiveName(svs.saveName, "spv", path, sizeof(path));
	if (loading) {
		return ge->ReadPersistant(path) ? 1 : 0;
	}
	ge->WritePersistant(path);
	return 1;
}

void SV_CopyPersistantFile(int toCurrent)
{
	char named[MAX_OSPATH];
	char current[MAX_OSPATH];
	SV_ArchiveName(svs.saveName, "spv", named, sizeof(named));
	SV_ArchiveName("current", "spv", current, sizeof(current));
	if (toCurrent) {
		FS_CopyGameFile(named, current);
	} else {
		FS_CopyGameFile(current, named);
	}
}

/*
==============================================================================

Saving

==============================================================================
*/

static bool SV_PlayerAlive(void)
{
	if (!svs.clients) {
		return false;
	}
	const gentity_t *ent = svs.clients[0].gentity;
	return ent && ent->client && ent->client->ps.stats[0] != 0;
}

// An automatic name from the map: unsafe characters become '_', and the
// base is cut so that the four digits still fit a save name.
static void SV_AutomaticSaveName(char *out, int size)
{
	char base[MAX_SAVENAME_LENGTH - 4 + 1];
	Q_strncpyz(base, svs.mapName, sizeof(base));
	for (char *p = base; *p; p++) {
		if (!SV_SaveNameChar(*p)) {
			*p = '_';
		}
	}
	SV_SavegameFilename(base, out, size);
}

// A player in a game that another server runs: there is nothing here to
// save, and the game there is not this player's alone.
static bool SV_PlayingOnAnotherServer(void)
{
	return !com_sv_running->integer && CL_ConnectedToServer();
}

void SV_SaveGame(const char *name, int autosave)
{
	if (SV_PlayingOnAnotherServer()) {
		Com_Printf("Can't savegame in a game on another server: saved games are for a game of one player.\n");
		return;
	}
	if (sv.state != SS_GAME) {
		Com_Printf("You must be in a game to save.\n");
		return;
	}
	if (Cvar_VariableIntegerValue("deathmatch")) {
		Com_Printf("Can't savegame in a deathmatch\n");
		return;
	}
	if (!SV_PlayerAlive()) {
		Com_Printf("Can't savegame when dead\n");
		return;
	}

	char saveName[MAX_QPATH];
	if (name) {
		Q_strncpyz(saveName, name, sizeof(saveName));
	} else {
		SV_AutomaticSaveName(saveName, sizeof(saveName));
	}
	// The name becomes file names and command text: plain names only.
	if (!SV_ValidSaveName(name ? name : saveName)) {
		Com_Printf("Bad savedir.\n");
		return;
	}

	Com_DPrintf("Saving game...%s\n", saveName);
	Q_strncpyz(svs.saveName, saveName, sizeof(svs.saveName));
	SV_CopyPersistantFile(0);
	SV_ArchiveLevelFile(0);
	SV_ArchiveServerFile(0, autosave);
	Com_Printf("Done.\n");
	Q_strncpyz(svs.saveName, "current", sizeof(svs.saveName));
}

void SV_Savegame_f(void)
{
	SV_SaveGame(Cmd_Argc() > 1 ? Cmd_Argv(1) : nullptr, 0);
}

void SV_Autosavegame_f(void)
{
	SV_SaveGame(nullptr, 1);
}

/*
==============================================================================

Loading

==============================================================================
*/

// Reads the header of the save in use and spawns its level as a load; on
// failure the save in use is "current" again and nothing else changed.
static void SV_LoadSavedLevel(void)
{
	if (!SV_ArchiveServerFile(1, 0)) {
		Q_strncpyz(svs.saveName, "current", sizeof(svs.saveName));
		return;
	}
	SV_CopyPersistantFile(1);
	char mapName[MAX_QPATH];
	Q_strncpyz(mapName, svs.mapName, sizeof(mapName));
	SV_SpawnServer(mapName, 1, 0);
}

// Argument 1 as a save name, or NULL after "Bad savedir." (said after the
// command's own first line, as an operator reads them).
static const char *SV_SaveNameArgument(void)
{
	const char *name = Cmd_Argv(1);
	if (!SV_ValidSaveName(name)) {
		Com_Printf("Bad savedir.\n");
		return nullptr;
	}
	return name;
}

// The players in the game, connecting ones included.
static int SV_PlayersInGame(void)
{
	int count = 0;
	for (int i = 0; svs.clients && i < sv_maxclients->integer; i++) {
		count += svs.clients[i].state >= CS_CONNECTED;
	}
	return count;
}

void SV_Loadgame_f(void)
{
	// Saved games are single-player; a level being entered is left alone.
	// The players are counted, not the slots: a game open to others that
	// one plays alone (the demo's, with room for eight) still loads. The
	// player is told why, or a Load in the menu would seem to do nothing.
	const int players = SV_PlayersInGame();
	if (players > 1) {
		Com_Printf("Can't loadgame with %i players in the game: saved games are for a game of one player.\n",
		           players);
		return;
	}
	if (svs.clients && svs.clients[0].state == CS_PRIMED) {
		Com_Printf("Can't loadgame while the level is being entered.\n");
		return;
	}
	if (Cmd_Argc() != 2) {
		Com_Printf("USAGE: loadgame <name>\n");
		return;
	}
	Com_Printf("Loading game...%s\n", Cmd_Argv(1));
	const char *argument = SV_SaveNameArgument();
	if (!argument) {
		return;
	}
	char name[MAX_QPATH];
	Q_strncpyz(name, argument, sizeof(name));

	// Nothing is started or left for a save that is not there: a player in
	// another's game stays in it.
	char path[MAX_OSPATH];
	SV_ArchiveName(name, "sav", path, sizeof(path));
	if (FS_ReadFileEx(path, nullptr, qtrue) < 0) {
		Com_Printf("Savegame not found.\n");
		return;
	}
	if (!ge) {
		SV_InitGameProgs();
	}
	Q_strncpyz(svs.saveName, name, sizeof(svs.saveName));
	if (!ge->LevelArchiveValid(path)) {
		Q_strncpyz(svs.saveName, "current", sizeof(svs.saveName));
		Cbuf_ExecuteText(EXEC_NOW, va("dialog \"\" \"\" \"loadbrokengame %s\" 260 150 textures\\menu\\invalid "
		                              "textures\\menu\\okbutton textures\\menu\\cancelbutton\n",
		                              name));
		return;
	}
	SV_LoadSavedLevel();
}

void SV_Loadbrokengame_f(void)
{
	if (Cmd_Argc() != 2) {
		Com_Printf("USAGE: loadbrokengame <name>\n");
		return;
	}
	Com_Printf("Loading broken game...%s\n", Cmd_Argv(1));
	const char *name = SV_SaveNameArgument();
	if (!name) {
		return;
	}
	Q_strncpyz(svs.saveName, name, sizeof(svs.saveName));
	SV_LoadSavedLevel();
}
