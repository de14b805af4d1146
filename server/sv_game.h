// The server's side of the game module: loading and unloading it, the import
// table and its services, the module's error report, and the cache that
// turns model indexes into TIKI handles.
#pragma once

#include "server/game_public.h"
#include "server/server.h"

// The loaded module's export table; NULL while no module is loaded.
extern gameExport_t *ge;

// The debug lines the module hands the renderer (gi.DebugLines and
// gi.numDebugLines point here); reset whenever the module is unloaded.
extern struct debugline_s *DebugLines;
extern int numDebugLines;

// Loading (sv_game.cpp).
void SV_InitGameProgs(void);
void SV_ShutdownGameProgs(void);
// The module's error report: run after every ge call that can fail. When
// the module left a text in ge->errorMessage, clears it and raises a drop
// error with it.
void SV_CheckGameError(void);
// The import table as handed to the loaded module (for tests).
const gameImport_t *SV_GameImports(void);

// Records of the module.
struct gentity_s *SV_GentityNum(int num);
struct gclient_s *SV_GameClientNum(int num);
svEntity_t *SV_SvEntityForGentity(const struct gentity_s *gEnt);
struct gentity_s *SV_GEntityForSvEntity(const svEntity_t *svEnt);

// Import-table services with a behaviour of their own.
void SV_LocateGameData(gentity_t *gEnts, int numGEntities, int entitySize, gclient_t *clients, int clientSize);
void SV_SetBrushModel(gentity_t *ent, const char *name);
int SV_inPVS(const vec3_t p1, const vec3_t p2);
int SV_inPVSIgnorePortals(const vec3_t p1, const vec3_t p2);
void SV_AdjustAreaPortalState(gentity_t *ent, qboolean open);
void SV_GameSendServerCommand(int clientNum, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void PF_centerprintf(gentity_t *ent, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void PF_locationprintf(gentity_t *ent, int x, int y, const char *fmt, ...) __attribute__((format(printf, 4, 5)));
void SV_SetFarPlane(int distance);
void SV_SetSkyPortal(qboolean on);

// Model indexes and TIKI handles (sv_game_tiki.cpp).
void SV_ClearGameInterface(void);
tikiHandle_t TIKI_Handle_For_ModelIndex(int modelIndex);
int PF_ModelIndex(const char *name);
void PF_setmodel(gentity_t *ent, const char *name);
// Fills the model, TIKI and alias slots (48, 51 to 92) of the import table.
void SV_InitGameTikiImports(gameImport_t *import);
