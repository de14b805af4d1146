// The module's entry point, its start and end, and the frame the client
// asks it to draw.
#include "cg_local.h"

#include <cstdio>
#include <cstring>

cgameImport_t cgi;
cgState_t cg;

const char *CG_ConfigString(int index)
{
	if (index < 0 || index >= CG_MAX_CONFIGSTRINGS) {
		return "";
	}
	return cg.gameState.stringData + cg.gameState.offsets[index];
}

// Looks a key up in an info string; "" when it is missing.
static void CG_InfoValue(const char *info, const char *key, char *out, size_t size)
{
	out[0] = 0;
	const size_t keyLength = strlen(key);
	const char *s = info;
	while (*s == '\\') {
		const char *k = s + 1;
		const char *kEnd = strchr(k, '\\');
		if (!kEnd) {
			return;
		}
		const char *v = kEnd + 1;
		const char *vEnd = strchr(v, '\\');
		const size_t vLength = vEnd ? (size_t)(vEnd - v) : strlen(v);
		if ((size_t)(kEnd - k) == keyLength && !strncmp(k, key, keyLength)) {
			snprintf(out, size, "%.*s", (int)vLength, v);
			return;
		}
		if (!vEnd) {
			return;
		}
		s = vEnd;
	}
}

void CG_RegisterMedia(void)
{
	char mapname[64];
	CG_InfoValue(CG_ConfigString(CSTR_SERVERINFO), "mapname", mapname, sizeof(mapname));
	char path[96];
	snprintf(path, sizeof(path), "maps/%s.bsp", mapname);
	cgi.CM_LoadMap(path);
	cgi.LoadWorldMap(path);
	for (int i = 0; i < MAX_MODELS; i++) {
		cg.tikis[i] = -1;
	}
	for (int i = 1; i < MAX_MODELS; i++) {
		const char *name = CG_ConfigString(CSTR_MODELS + i);
		if (!name[0]) {
			continue;
		}
		cg.models[i] = cgi.RegisterModel(name);
		cg.tikis[i] = cgi.TIKI_GetHandle(cg.models[i]);
		if (name[0] == '*') {
			cg.clipModels[i] = cgi.CM_InlineModel(atoi(name + 1));
		}
	}
	for (int i = 1; i < MAX_SOUNDS; i++) {
		const char *name = CG_ConfigString(CSTR_SOUNDS + i);
		if (name[0]) {
			cg.sounds[i] = cgi.S_RegisterSound(name);
		}
	}
	cg.bodyModel = cgi.RegisterModel("models/player.tik");
	cg.bodyTiki = cgi.TIKI_GetHandle(cg.bodyModel);
}

static void CG_Init(const cgameImport_t *imports, int serverMessageSequence, int serverCommandSequence)
{
	cgi = *imports;
	memset(&cg, 0, sizeof(cg));
	cg.initMessageNum = serverMessageSequence;
	cg.processedCommand = serverCommandSequence;
	cgi.GetGameState(&cg.gameState);
	cgi.AddCgameCommand("cg_dumpsnap");
	cgi.BeginRegistration();
	CG_RegisterMedia();
	cgi.UpdateLoadingScreen();
}

static void CG_Shutdown(void) {}

// A snapshot read only for the sounds it carries.
static snapshot_t cg_passed;

// How many snapshots before `newest` came since the last one shown and
// were never shown themselves. Before the first one shown that is every
// one the client still holds from after this module started: a demo reads
// its first two in the frame that starts it, and the first carries sounds
// like any other; those from before were sounded by the module before.
static unsigned CG_PassedSnapshots(int newest)
{
	if (!cg.haveSnap) {
		unsigned held = 0;
		while (held + 1 < CG_SNAPSHOT_BACKUP &&
		       (int)((unsigned)newest - (held + 1) - (unsigned)cg.initMessageNum) > 0 &&
		       cgi.GetSnapshot((int)((unsigned)newest - (held + 1)), &cg_passed)) {
			held++;
		}
		return held;
	}
	// Unsigned: message numbers wrap.
	const unsigned arrived = (unsigned)newest - (unsigned)cg.latestSnapshotNum;
	if (arrived < 2 || arrived > 0x7fffffffu) {
		return 0;
	}
	if (arrived > CG_SNAPSHOT_BACKUP) {
		cgi.DPrintf("CG: %u passed snapshots are beyond the client's backup, their sounds are lost\n",
		            arrived - CG_SNAPSHOT_BACKUP);
	}
	return (arrived < CG_SNAPSHOT_BACKUP ? arrived : CG_SNAPSHOT_BACKUP) - 1;
}

// Snapshots that arrived since the last frame and were never shown (two in
// one frame of a slow client, or bunched by the network) still carry
// sounds: play them, oldest first, before the newest is shown.
static void CG_PlayPassedSnapshots(int newest)
{
	for (unsigned back = CG_PassedSnapshots(newest); back > 0; back--) {
		if (cgi.GetSnapshot((int)((unsigned)newest - back), &cg_passed)) {
			CG_ProcessServerCommands(cg_passed.serverCommandSequence);
			CG_PlaySounds(cg_passed);
		}
	}
}

static void CG_DrawFrame(int serverTime, int stereoSide, int demoPlaying)
{
	(void)stereoSide;
	cg.demoPlaying = demoPlaying;
	int snapNum, snapTime;
	cgi.GetCurrentSnapshotNumber(&snapNum, &snapTime);
	if (snapNum != cg.latestSnapshotNum && cgi.GetSnapshot(snapNum, &cg.snap)) {
		CG_PlayPassedSnapshots(snapNum);
		cg.latestSnapshotNum = snapNum;
		cg.haveSnap = 1;
		CG_ProcessServerCommands(cg.snap.serverCommandSequence);
		if ((int)((unsigned)snapNum - (unsigned)cg.initMessageNum) > 0) {
			CG_PlaySounds(cg.snap);
		}
	}
	if (!cg.haveSnap) {
		return;
	}
	if (demoPlaying) {
		// The commands made while a demo plays are the viewer's, not the
		// recorded player's: nothing of them is predicted.
		cg.predicted = cg.snap.ps;
	} else {
		CG_PredictPlayer();
	}
	cgi.ClearScene();
	CG_AddEntities(serverTime);
	CG_RenderView(serverTime);
}

static int CG_ConsoleCommand(void)
{
	if (!strcmp(cgi.Cmd_Argv(0), "cg_dumpsnap")) {
		CG_DumpSnap();
		return 1;
	}
	return 0;
}

static void CG_ResolutionChanged(void) {}

static const cgameExport_t cg_exports = {
    CG_Init, CG_Shutdown, CG_DrawFrame, CG_ConsoleCommand, CG_ResolutionChanged, CG_Draw2D,
};

extern "C" __attribute__((visibility("default"))) const cgameExport_t *GetCGameAPI(void)
{
	return &cg_exports;
}
