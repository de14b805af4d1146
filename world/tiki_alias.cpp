// The alias list of a model, reached by its handle and made with the
// model's name when the first alias is added.
#include "world/alias.h"
#include "world/tiki_local.h"

// Adds, finds and updates the aliases of a model known only by its handle. The calls turn the
// handle into the model and pass its alias list on to the general alias code. That list exists
// only once an alias has been added, so before then a lookup gets NULL, just as it does for an
// unknown handle.
static AliasList_t *TIKI_ModelList(tikiHandle_t handle)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	return tiki ? tiki->alias_list : NULL;
}

int TIKI_Alias_Add(tikiHandle_t handle, const char *alias, const char *realName, const char *parameters)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	if (!tiki) {
		return 0;
	}
	// Made on first use, since TIKI_BuildBlock leaves it NULL.
	if (!tiki->alias_list) {
		tiki->alias_list = AliasList_New(tiki->name);
	}
	return Alias_ListAdd(tiki->alias_list, alias, realName, parameters);
}

const char *TIKI_Alias_Find(tikiHandle_t handle, const char *alias)
{
	// A NULL list is passed on as it is here, whereas the dialog calls test for it first.
	return Alias_ListFind(TIKI_ModelList(handle), alias);
}

const char *TIKI_Alias_FindRandom(tikiHandle_t handle, const char *alias)
{
	return Alias_ListFindRandom(TIKI_ModelList(handle), alias);
}

const char *TIKI_Alias_FindDialog(tikiHandle_t handle, const char *alias, int random, int actor)
{
	AliasList_t *list = TIKI_ModelList(handle);
	return list ? Alias_ListFindDialog(list, alias, random, actor) : NULL;
}

void TIKI_Alias_UpdateDialog(tikiHandle_t handle, const char *alias, int numTimesUsed, int used, int lastTimeUsed)
{
	AliasList_t *list = TIKI_ModelList(handle);
	if (list) {
		Alias_ListUpdateDialog(list, alias, numTimesUsed, used, lastTimeUsed);
	}
}

void TIKI_Alias_AddActorDialog(tikiHandle_t handle, const char *alias, int actor, int numTimesUsed, int used,
                               int lastTimeUsed)
{
	AliasList_t *list = TIKI_ModelList(handle);
	if (list) {
		Alias_ListAddActorDialog(list, alias, actor, numTimesUsed, used, lastTimeUsed);
	}
}

void TIKI_Alias_Dump(tikiHandle_t handle)
{
	Alias_ListDump(TIKI_ModelList(handle));
}

void TIKI_Alias_Clear(tikiHandle_t handle)
{
	Alias_ListClear(TIKI_ModelList(handle));
}

AliasList_t *TIKI_Alias_GetList(tikiHandle_t handle)
{
	return TIKI_ModelList(handle);
}
