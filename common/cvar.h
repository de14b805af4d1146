// Console variables: named text settings with a cached number, created by
// the code that uses them and changed from scripts, the console, the command
// line and the network.
#pragma once

#include "common/q_shared.h"

#define MAX_CVARS 1024
#define MAX_CVAR_VALUE_STRING 256  // string size of a module's mirror

typedef enum {
	CVAR_ARCHIVE = 0x1,        // written to the configuration when not at its default
	CVAR_USERINFO = 0x2,       // part of the userinfo string
	CVAR_SERVERINFO = 0x4,     // part of the serverinfo string
	CVAR_SYSTEMINFO = 0x8,     // part of the systeminfo string sent to clients
	CVAR_INIT = 0x10,          // only a forced set changes it
	CVAR_LATCH = 0x20,         // changes wait until the owner fetches it again
	CVAR_ROM = 0x40,           // only a forced set changes it
	CVAR_USER_CREATED = 0x80,  // made by a set command rather than by code
	CVAR_TEMP = 0x100,         // transient; no rule tests it
	CVAR_CHEAT = 0x200,        // refused while "cheats" is 0
	CVAR_NORESTART = 0x400,    // kept by cvar_restart
	CVAR_NEW_DEFAULT = 0x800,  // Cvar_Get: the given default replaces the reset string
	CVAR_SOUND_LATCH = 0x1000  // latched until the sound system restarts
} cvarFlag_t;

typedef struct cvar_s {
	char *name;
	char *string;
	char *resetString;    // the default
	char *latchedString;  // a change held back by a latch, or NULL
	int flags;
	qboolean modified;    // set at every change; cleared by whoever watches it
	int modificationCount;
	float value;
	int integer;
	struct cvar_s *next;
} cvar_t;

// A mirror of a cvar owned by module code, refreshed by Cvar_Update.
typedef struct {
	int handle;  // slot of the cvar
	int modificationCount;
	float value;
	int integer;
	char string[MAX_CVAR_VALUE_STRING];
} registeredCvar_t;

// OR of the flags of every cvar a set was attempted on since the bits were
// last cleared by their readers (configuration writer, client, server).
Q_EXPORT int cvar_modifiedFlags;
Q_EXPORT cvar_t *cvar_cheats;

Q_EXPORT cvar_t *Cvar_Get(const char *name, const char *value, int flags);
// force 0 is the path for everything that comes from outside (console,
// scripts, network): ROM, INIT, latch and cheat protection apply. Cvar_Set
// forces and is for the engine's own code only.
Q_EXPORT cvar_t *Cvar_Set2(const char *name, const char *value, qboolean force);
Q_EXPORT cvar_t *Cvar_Set(const char *name, const char *value);
Q_EXPORT void Cvar_SetValue(const char *name, float value);
Q_EXPORT void Cvar_Reset(const char *name);
Q_EXPORT cvar_t *Cvar_FindVar(const char *name);
Q_EXPORT float Cvar_VariableValue(const char *name);
Q_EXPORT int Cvar_VariableIntegerValue(const char *name);
Q_EXPORT const char *Cvar_VariableString(const char *name);
Q_EXPORT void Cvar_VariableStringBuffer(const char *name, char *buffer, int size);

Q_EXPORT qboolean Cvar_Command(void);
Q_EXPORT void Cvar_SetCheatState(void);
Q_EXPORT void Cvar_WriteVariables(fileHandle_t f);
Q_EXPORT const char *Cvar_InfoString(int bits);
Q_EXPORT void Cvar_InfoStringBuffer(int bits, char *buffer, int size);
Q_EXPORT const char *Cvar_CompleteVariable(const char *partial);
Q_EXPORT const char *Cvar_CompleteVariableByNumber(const char *partial, int n);

Q_EXPORT void Cvar_Register(registeredCvar_t *record, const char *name, const char *value, int flags);
Q_EXPORT void Cvar_Update(registeredCvar_t *record);

Q_EXPORT void Cvar_Init(void);
