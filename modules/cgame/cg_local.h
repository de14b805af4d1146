// The project's own client-game module: what its files share.
#pragma once

#include "client/cg_public.h"
#include "world/bg_public.h"

#define CG_FOV_X 90.0f  // degrees across the window
// The server marks the entity that stands where the sky portal is seen from.
#define CG_RENDERFX_SKYORIGIN 0x2000
// Snapshots the client keeps; older ones are gone.
#define CG_SNAPSHOT_BACKUP 32

// The module's own copy of the import table.
extern cgameImport_t cgi;

struct cgState_t {
	int processedCommand;  // last server command taken
	int latestSnapshotNum;
	// The client's last message when this module started: snapshots up to
	// it were sounded by the module before (a renderer restart starts a new one).
	int initMessageNum;
	snapshot_t snap;
	int haveSnap;
	int demoPlaying;  // the frame is a demo's: the view is the one recorded
	cgGameState_t gameState;
	playerState_t predicted;  // the local player after the unacknowledged commands
	usercmd_t lastCmd;
	refHandle_t models[MAX_MODELS];
	tikiHandle_t tikis[MAX_MODELS];  // -1 for a model of another kind
	clipHandle_t clipModels[MAX_MODELS];  // inline models, by model index
	sfxHandle_t sounds[MAX_SOUNDS];
	refHandle_t bodyModel;  // players are sent without a model
	tikiHandle_t bodyTiki;
};
extern cgState_t cg;

const char *CG_ConfigString(int index);
void CG_RegisterMedia(void);
void CG_ProcessServerCommands(int latest);
void CG_PredictPlayer(void);
void CG_AddEntities(int time);
void CG_PredictedEye(vec3_t eye, vec3_t axis[3]);
void CG_ViewEye(vec3_t eye, vec3_t axis[3]);
void CG_RenderView(int time);
void CG_PlaySounds(const snapshot_t &snap);
void CG_DumpSnap(void);
void CG_Draw2D(void);
