// Alias lists: short names (sound and dialog names of game code) mapped to
// real names (file paths), with weighted random choice among related aliases
// and dialog lines that each actor speaks once until they time out. One
// global list serves the sound system and the modules; each model can have
// its own (world/tiki_public.h).
#pragma once

#include "common/q_shared.h"

#define ALIAS_NAME_LENGTH 32        // alias names hold 31 characters
#define ALIAS_REALNAME_LENGTH 128   // real names hold 127
#define ALIAS_MAX_RANGE 64          // entries one random range takes

typedef struct AliasActorNode_s {
	int actor;
	int numUses;
	byte used;
	int lastUseTime;  // Sys_Milliseconds
	struct AliasActorNode_s *next;
} AliasActorNode_t;

typedef struct AliasListNode_s {
	char aliasName[ALIAS_NAME_LENGTH];  // lower case
	char realName[ALIAS_REALNAME_LENGTH];
	float weight;
	byte global;  // the dialog use state is shared by every actor
	byte stop;    // once used, never reset
	float timeout;  // seconds
	int maxUse;     // -1: no limit
	int numUses;
	byte used;
	int lastUseTime;
	AliasActorNode_t *actors;
	struct AliasListNode_s *next;  // the chain of all entries
} AliasListNode_t;

typedef struct AliasList_s {
	char name[ALIAS_NAME_LENGTH];
	byte dirty;  // entries were added since the last sort
	int count;
	AliasListNode_t **sorted;  // count entries in alias order
	AliasListNode_t *nodes;
} AliasList_t;

Q_EXPORT AliasList_t *AliasList_New(const char *name);
Q_EXPORT AliasListNode_t *AliasListNode_New(void);
Q_EXPORT AliasActorNode_t *AliasActorNode_New(void);

Q_EXPORT int Alias_ListAdd(AliasList_t *list, const char *alias, const char *realName, const char *parameters);
Q_EXPORT void Alias_ListAddParms(AliasListNode_t *node, const char *parameters);
Q_EXPORT void Alias_ListSort(AliasList_t *list);
Q_EXPORT AliasListNode_t *Alias_ListFindNode(AliasList_t *list, const char *alias);
Q_EXPORT const char *Alias_ListFind(AliasList_t *list, const char *alias);
Q_EXPORT void Alias_ListFindRandomRange(AliasList_t *list, const char *alias, int *first, int *last, float *total);
Q_EXPORT const char *Alias_ListFindRandom(AliasList_t *list, const char *alias);
Q_EXPORT const char *Alias_ListFindDialog(AliasList_t *list, const char *alias, int random, int actor);
Q_EXPORT int Alias_ListNumNotUsed(AliasList_t *list, int first, int last, int actor);
Q_EXPORT void Alias_ListResetAlias(AliasList_t *list, int first, int last, int actor);
Q_EXPORT void Alias_ListUpdateDialog(AliasList_t *list, const char *alias, int numTimesUsed, int used,
                                     int lastTimeUsed);
Q_EXPORT void Alias_ListAddActorDialog(AliasList_t *list, const char *alias, int actor, int numTimesUsed, int used,
                                       int lastTimeUsed);
Q_EXPORT AliasActorNode_t *Alias_ListAddActor(AliasListNode_t *node, int actor);
Q_EXPORT AliasActorNode_t *Alias_FindActor(AliasListNode_t *node, int actor);
Q_EXPORT int Alias_IsGlobal(AliasListNode_t *node, int actor);
Q_EXPORT void Alias_ListClearActors(AliasList_t *list);
Q_EXPORT void Alias_ListClear(AliasList_t *list);
Q_EXPORT void Alias_ListDelete(AliasList_t *list);
Q_EXPORT void Alias_ListDump(AliasList_t *list);
Q_EXPORT float randweight(void);  // in [0, 1), from the engine's random source

// The global list "Global", created on first use.
Q_EXPORT int Alias_Add(const char *alias, const char *realName, const char *parameters);
Q_EXPORT const char *Alias_Find(const char *alias);
Q_EXPORT const char *Alias_FindRandom(const char *alias);
Q_EXPORT void Alias_Dump(void);
Q_EXPORT void Alias_Clear(void);
Q_EXPORT int Alias_Delete(void);
