// The operator's console commands (sv_ccmds.cpp).
#pragma once

#include "server/server.h"

// Registers the commands once; a second call does nothing.
void SV_AddOperatorCommands(void);
void SV_RemoveOperatorCommands(void);

// The client slot named by argument 1 (a slot number or a player name), or
// NULL after saying why.
client_t *SV_ClientForArgument(void);

void SV_Heartbeat_f(void);
void SV_Kick_f(void);
void SV_Status_f(void);
void SV_Serverinfo_f(void);
void SV_Systeminfo_f(void);
void SV_DumpUser_f(void);
void SV_MapRestart_f(void);
void SV_Map_f(void);
void SV_GameMap_f(void);
void SV_KillServer_f(void);
void SV_Say_f(void);
