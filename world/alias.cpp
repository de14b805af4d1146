/*
 * Maps alias names to real names in lists kept in two forms: a linked chain that owns the entries
 * and takes new ones at its head, and a sorted pointer array that serves the lookups. Adding marks
 * a list dirty, and the next lookup sorts it, drops duplicates and rebuilds both forms. Lookups
 * match by prefix, so one query can name a run of entries, from which a weighted or dialog choice
 * is made. Dialog choices also record use, either in the entry or in a record for each actor. The
 * last functions apply the same operations to one global list.
 */
#include "world/alias.h"

#include <algorithm>

#include "common/common.h"
#include "common/memory.h"
#include "unix/unix_shared.h"

static AliasList_t *Aliases;  // the global list

float randweight(void)
{
	// The mask leaves 0 to 32767, so the largest result is 32767/32768 and 1 is never reached.
	return (float)(Q_SysRand() & 0x7fff) / 32768.0f;
}

// ---------------------------------------------------------------------------
// Records

static void *Alias_Alloc(int size)
{
	void *p = Z_TagMalloc(size, TAG_TIKI);
	if (!p) {
		Sys_Error("Alias_ListAdd : Out of memory");
	}
	// Constructors rely on this zero fill: links start null, and flags, use counts and times start
	// at 0.
	memset(p, 0, size);
	return p;
}

AliasList_t *AliasList_New(const char *name)
{
	AliasList_t *list = (AliasList_t *)Alias_Alloc(sizeof(AliasList_t));
	Q_strncpyz(list->name, name, sizeof(list->name));
	return list;
}

AliasListNode_t *AliasListNode_New(void)
{
	AliasListNode_t *node = (AliasListNode_t *)Alias_Alloc(sizeof(AliasListNode_t));
	node->weight = 1.0f;
	// The zero fill will not do here: with a maxUse of 0 no use count is below the limit, so a
	// spoken line could never be reset.
	node->maxUse = -1;
	return node;
}

AliasActorNode_t *AliasActorNode_New(void)
{
	return (AliasActorNode_t *)Alias_Alloc(sizeof(AliasActorNode_t));
}

static void Alias_FreeActors(AliasListNode_t *node)
{
	while (node->actors) {
		// The link is read before the record that holds it is freed.
		AliasActorNode_t *next = node->actors->next;
		Z_Free(node->actors);
		node->actors = next;
	}
}

static void Alias_FreeNode(AliasListNode_t *node)
{
	Alias_FreeActors(node);
	Z_Free(node);
}

// ---------------------------------------------------------------------------
// Adding

void Alias_ListAddParms(AliasListNode_t *node, const char *parameters)
{
	// Parameters are optional; without them the entry keeps its defaults.
	if (!parameters) {
		return;
	}
	const char *p = parameters;
	for (;;) {
		// An empty token ends the text. A keyword whose value is missing also ends the parse, and
		// settings made before it stay.
		const char *word = COM_GetToken(&p, qtrue);
		if (!word[0]) {
			return;
		}
		if (!Q_stricmp(word, "global")) {
			node->global = 1;
		} else if (!Q_stricmp(word, "stop")) {
			node->stop = 1;
		} else if (!Q_stricmp(word, "timeout")) {
			const char *value = COM_GetToken(&p, qtrue);
			if (!value[0]) {
				return;
			}
			// Text that is not a number converts to 0, so it is reported as out of range and the
			// earlier value stays.
			const float timeout = (float)atof(value);
			if (timeout > 0) {
				node->timeout = timeout;
			} else {
				Com_Printf("Timeout value out of range in %s alias\n", node->aliasName);
			}
		} else if (!Q_stricmp(word, "maxuse")) {
			const char *value = COM_GetToken(&p, qtrue);
			if (!value[0]) {
				return;
			}
			const int maxUse = atoi(value);
			if (maxUse > 0) {
				node->maxUse = maxUse;
			} else {
				Com_Printf("Maximum use value out of range in %s alias\n", node->aliasName);
			}
		} else if (!Q_stricmp(word, "weight")) {
			const char *value = COM_GetToken(&p, qtrue);
			if (!value[0]) {
				return;
			}
			const float weight = (float)atof(value);
			if (weight > 0) {
				node->weight = weight;
			} else {
				Com_Printf("Weight value out of range in %s alias\n", node->aliasName);
			}
		} else {
			// Only the unknown word itself is skipped. If a value follows it, that value is read
			// as the next keyword and reported too.
			Com_Printf("Unknown parameter for %s alias\n", node->aliasName);
		}
	}
}

int Alias_ListAdd(AliasList_t *list, const char *alias, const char *realName, const char *parameters)
{
	if (!list || !alias || !realName) {
		return 0;
	}
	// Both tests are prefix tests: an alias that begins with one already
	// present counts as its duplicate.
	if (!list->dirty) {
		AliasListNode_t *found = Alias_ListFindNode(list, alias);
		if (found) {
			if (strcmp(found->realName, realName)) {
				Com_DPrintf("Duplicate Aliases for %s in list %s.\n", alias, list->name);
			}
			// A duplicate still counts as success and the existing entry stays unchanged; 0 is
			// returned only for a missing argument.
			return 1;
		}
	} else {
		for (AliasListNode_t *n = list->nodes; n; n = n->next) {
			if (!strncmp(alias, n->aliasName, strlen(n->aliasName))) {
				return 1;
			}
		}
	}

	AliasListNode_t *node = AliasListNode_New();
	// The name is stored before the parameters are parsed, because the parser's messages print it.
	Q_strncpyz(node->aliasName, alias, sizeof(node->aliasName));
	Q_strlwr(node->aliasName);
	Q_strncpyz(node->realName, realName, sizeof(node->realName));
	Alias_ListAddParms(node, parameters);
	node->next = list->nodes;
	list->nodes = node;
	list->count++;
	// The sorted array does not hold the new entry yet. The flag makes the next lookup rebuild it.
	list->dirty = 1;
	return 1;
}

// ---------------------------------------------------------------------------
// Sorting and finding

void Alias_ListSort(AliasList_t *list)
{
	if (!list || !list->dirty) {
		return;
	}
	if (list->sorted) {
		Z_Free(list->sorted);
		list->sorted = NULL;
	}
	AliasListNode_t **all = (AliasListNode_t **)Alias_Alloc((list->count ? list->count : 1) * sizeof(*all));
	int n = 0;
	for (AliasListNode_t *node = list->nodes; node && n < list->count; node = node->next) {
		all[n++] = node;
	}
	// The sort is stable, so equal names keep their chain order, most recently added first, and
	// the pass below keeps the first.
	std::stable_sort(all, all + n,
	                 [](const AliasListNode_t *a, const AliasListNode_t *b) { return strcmp(a->aliasName, b->aliasName) < 0; });

	// Sorted, an alias that begins with the whole alias kept before it is
	// that one's duplicate.
	int kept = 0;
	for (int i = 0; i < n; i++) {
		AliasListNode_t *node = all[i];
		if (kept) {
			const AliasListNode_t *prev = all[kept - 1];
			// Comparing with the last kept alias is enough, since everything that begins with it
			// sorts directly behind it. From "gun", "gun1", "gun2" only "gun" stays, while "gun1"
			// and "gun2" without "gun" both stay.
			if (!strncmp(node->aliasName, prev->aliasName, strlen(prev->aliasName))) {
				if (strcmp(node->realName, prev->realName)) {
					Com_DPrintf("Duplicate Aliases for %s in list %s.\n", node->aliasName, list->name);
				}
				Alias_FreeNode(node);
				continue;
			}
		}
		all[kept++] = node;
	}
	list->nodes = NULL;
	// The old links may lead to freed entries, so the chain is rebuilt. Going backwards and
	// pushing at the head leaves it in sorted order.
	for (int i = kept - 1; i >= 0; i--) {
		all[i]->next = list->nodes;
		list->nodes = all[i];
	}
	list->sorted = all;
	list->count = kept;
	list->dirty = 0;
}

// The lower-case query, or false when it cannot be an alias.
static bool Alias_Lowered(const char *alias, char *out)
{
	// An overlong query is refused rather than cut, as a cut one could match a different alias.
	if (!alias || strlen(alias) >= ALIAS_NAME_LENGTH) {
		return false;
	}
	Q_strncpyz(out, alias, ALIAS_NAME_LENGTH);
	Q_strlwr(out);
	return true;
}

// Index of an entry beginning with the query, or -1.
static int Alias_Search(AliasList_t *list, const char *query)
{
	const size_t len = strlen(query);
	int lo = 0;
	// An empty list gives -1 here, so the loop never touches the array, which is null in a new or
	// cleared list.
	int hi = list->count - 1;
	while (lo <= hi) {
		const int mid = (lo + hi) / 2;
		const int c = strncmp(query, list->sorted[mid]->aliasName, len);
		if (!c) {
			return mid;
		}
		if (c < 0) {
			hi = mid - 1;
		} else {
			lo = mid + 1;
		}
	}
	return -1;
}

AliasListNode_t *Alias_ListFindNode(AliasList_t *list, const char *alias)
{
	char query[ALIAS_NAME_LENGTH];
	if (!list || !Alias_Lowered(alias, query)) {
		return NULL;
	}
	Alias_ListSort(list);
	const int i = Alias_Search(list, query);
	return i < 0 ? NULL : list->sorted[i];
}

// The result points into the entry itself, so it lasts only until that entry is freed by a sort or
// a clear.
const char *Alias_ListFind(AliasList_t *list, const char *alias)
{
	AliasListNode_t *node = Alias_ListFindNode(list, alias);
	return node ? node->realName : NULL;
}

void Alias_ListFindRandomRange(AliasList_t *list, const char *alias, int *first, int *last, float *total)
{
	*first = *last = -1;
	*total = 0;
	char name[ALIAS_NAME_LENGTH];
	if (!list || !Alias_Lowered(alias, name)) {
		return;
	}
	Alias_ListSort(list);
	const int found = Alias_Search(list, name);
	if (found < 0) {
		return;
	}
	const size_t len = strlen(name);
	int taken = 0;
	// The search may land inside the run, so it is walked down from there and then up. Going down,
	// the first entry taken fixes the upper end and each later one moves the lower end.
	for (int j = found; j >= 0 && !strncmp(list->sorted[j]->aliasName, name, len); j--) {
		// An entry with an underscore right after the query is not taken: "pain" takes "pain1" but
		// not "pain_big". The limit is shared by both walks, so the downward one uses it first.
		if (list->sorted[j]->aliasName[len] != '_' && taken < ALIAS_MAX_RANGE) {
			*total += list->sorted[j]->weight;
			*first = j;
			if (*last < 0) {
				*last = j;
			}
			taken++;
		}
	}
	for (int j = found + 1; j < list->count && !strncmp(list->sorted[j]->aliasName, name, len); j++) {
		if (list->sorted[j]->aliasName[len] != '_' && taken < ALIAS_MAX_RANGE) {
			*total += list->sorted[j]->weight;
			*last = j;
			// Needed only when the downward walk took nothing.
			if (*first < 0) {
				*first = j;
			}
			taken++;
		}
	}
}

const char *Alias_ListFindRandom(AliasList_t *list, const char *alias)
{
	int first, last;
	float total;
	Alias_ListFindRandomRange(list, alias, &first, &last, &total);
	if (first < 0) {
		return NULL;
	}
	// Each weight is a stretch of the total. With weights 1 and 3, a draw of 0.5 picks the first
	// entry; a draw of 1 picks the second, because the sum must exceed it.
	const float r = randweight() * total;
	float sum = 0;
	for (int j = first; j <= last; j++) {
		sum += list->sorted[j]->weight;
		if (sum > r) {
			return list->sorted[j]->realName;
		}
	}
	return NULL;
}

// ---------------------------------------------------------------------------
// Dialog

int Alias_IsGlobal(AliasListNode_t *node, int actor)
{
	// An actor of -1 stands for no particular actor and uses the entry's own state.
	return actor == -1 || node->global;
}

AliasActorNode_t *Alias_FindActor(AliasListNode_t *node, int actor)
{
	for (AliasActorNode_t *a = node->actors; a; a = a->next) {
		if (a->actor == actor) {
			return a;
		}
	}
	return NULL;
}

AliasActorNode_t *Alias_ListAddActor(AliasListNode_t *node, int actor)
{
	if (actor == -1) {
		return NULL;
	}
	// Null means both "refused" and "already there", so callers that need the record look it up
	// first.
	if (Alias_FindActor(node, actor)) {
		Com_Printf("Actor %d already added to this %s alias\n", actor, node->aliasName);
		return NULL;
	}
	AliasActorNode_t *a = AliasActorNode_New();
	a->actor = actor;
	a->next = node->actors;
	node->actors = a;
	return a;
}

// The use state that counts for an actor: the entry's own, or the actor's
// record, made when missing.
struct aliasUse_t {
	int *numUses;
	byte *used;
	int *lastUseTime;
};

// Even a mere query creates the actor's record. The added record cannot be null, since -1 was
// handled above and the lookup has just failed.
static aliasUse_t Alias_UseState(AliasListNode_t *node, int actor)
{
	if (Alias_IsGlobal(node, actor)) {
		return {&node->numUses, &node->used, &node->lastUseTime};
	}
	AliasActorNode_t *a = Alias_FindActor(node, actor);
	if (!a) {
		a = Alias_ListAddActor(node, actor);
	}
	return {&a->numUses, &a->used, &a->lastUseTime};
}

// The range includes both ends. Callers must rule out a first of -1, which would index before the
// array.
int Alias_ListNumNotUsed(AliasList_t *list, int first, int last, int actor)
{
	int count = 0;
	for (int j = first; j <= last; j++) {
		if (!*Alias_UseState(list->sorted[j], actor).used) {
			count++;
		}
	}
	return count;
}

void Alias_ListResetAlias(AliasList_t *list, int first, int last, int actor)
{
	const int now = Sys_Milliseconds();
	for (int j = first; j <= last; j++) {
		AliasListNode_t *node = list->sorted[j];
		const aliasUse_t use = Alias_UseState(node, actor);
		if (node->stop) {
			continue;
		}
		// The use count is not cleared, so maxUse limits the total: with a limit of 2, a line used
		// twice stays used. With a timeout of 5, a line used at 10000 ms is still held at 14000
		// and free at 16000.
		if ((float)(now - *use.lastUseTime) * 0.001f > node->timeout &&
		    (node->maxUse == -1 || *use.numUses < node->maxUse)) {
			*use.used = 0;
		}
	}
}

const char *Alias_ListFindDialog(AliasList_t *list, const char *alias, int random, int actor)
{
	int first, last;
	float total;
	Alias_ListFindRandomRange(list, alias, &first, &last, &total);
	if (first < 0) {
		return NULL;
	}
	int unused = Alias_ListNumNotUsed(list, first, last, actor);
	// Lines are released only once the whole range is spent, so none repeats while another is
	// still unused.
	if (!unused) {
		Alias_ListResetAlias(list, first, last, actor);
		unused = Alias_ListNumNotUsed(list, first, last, actor);
		if (!unused) {
			return NULL;
		}
	}
	int pick = 0;
	if (random) {
		// The rounding can reach the count itself, past the last unused line.
		pick = std::min((int)(randweight() * (float)unused + 0.5f), unused - 1);
	}
	for (int j = first; j <= last; j++) {
		AliasListNode_t *node = list->sorted[j];
		const aliasUse_t use = Alias_UseState(node, actor);
		// Used lines are skipped before the countdown, so pick counts unused ones only. With pick
		// 1 and the lines used, unused, unused, the third is chosen.
		if (*use.used || pick-- > 0) {
			continue;
		}
		*use.used = 1;
		*use.lastUseTime = Sys_Milliseconds();
		(*use.numUses)++;
		return node->realName;
	}
	return NULL;
}

// Saved-game restore: only an alias naming exactly one entry is restored.
static AliasListNode_t *Alias_SingleEntry(AliasList_t *list, const char *alias)
{
	int first, last;
	float total;
	Alias_ListFindRandomRange(list, alias, &first, &last, &total);
	// An ambiguous alias gives null, and the restoring functions then change nothing.
	return (first >= 0 && first == last) ? list->sorted[first] : NULL;
}

void Alias_ListUpdateDialog(AliasList_t *list, const char *alias, int numTimesUsed, int used, int lastTimeUsed)
{
	AliasListNode_t *node = Alias_SingleEntry(list, alias);
	if (node) {
		// Saved values replace the entry's own state; actor records are not touched.
		node->numUses = numTimesUsed;
		node->used = (byte)used;
		node->lastUseTime = lastTimeUsed;
	}
}

void Alias_ListAddActorDialog(AliasList_t *list, const char *alias, int actor, int numTimesUsed, int used,
                              int lastTimeUsed)
{
	AliasListNode_t *node = Alias_SingleEntry(list, alias);
	if (!node || actor == -1) {
		return;
	}
	AliasActorNode_t *a = Alias_FindActor(node, actor);
	if (!a) {
		a = Alias_ListAddActor(node, actor);
	}
	a->numUses = numTimesUsed;
	a->used = (byte)used;
	a->lastUseTime = lastTimeUsed;
}

// ---------------------------------------------------------------------------
// Clearing and listing

void Alias_ListClearActors(AliasList_t *list)
{
	if (!list) {
		return;
	}
	for (AliasListNode_t *node = list->nodes; node; node = node->next) {
		// Only the actors' records go; use state kept in the entry itself survives.
		Alias_FreeActors(node);
	}
}

void Alias_ListClear(AliasList_t *list)
{
	if (!list) {
		return;
	}
	// The chain is walked because it owns every entry, including those added since the last sort.
	// The array only borrows them.
	while (list->nodes) {
		AliasListNode_t *next = list->nodes->next;
		Alias_FreeNode(list->nodes);
		list->nodes = next;
	}
	if (list->sorted) {
		Z_Free(list->sorted);
		list->sorted = NULL;
	}
	list->count = 0;
	list->dirty = 0;
}

void Alias_ListDelete(AliasList_t *list)
{
	if (!list) {
		return;
	}
	Alias_ListClear(list);
	Z_Free(list);
}

void Alias_ListDump(AliasList_t *list)
{
	if (!list) {
		return;
	}
	// Sorting first removes duplicates, so the printed total counts the entries that remain.
	Alias_ListSort(list);
	Com_DPrintf("Alias List: %s\n", list->name);
	Com_DPrintf("Alias Name / Weight / Real Name\n");
	for (int i = 0; i < list->count; i++) {
		const AliasListNode_t *node = list->sorted[i];
		Com_DPrintf("%32s %3.2f %s\n", node->aliasName, node->weight, node->realName);
	}
	Com_DPrintf("%d total aliases\n", list->count);
}

// ---------------------------------------------------------------------------
// The global list

static AliasList_t *Alias_Global(void)
{
	if (!Aliases) {
		Aliases = AliasList_New("Global");
	}
	return Aliases;
}

int Alias_Add(const char *alias, const char *realName, const char *parameters)
{
	return Alias_ListAdd(Alias_Global(), alias, realName, parameters);
}

const char *Alias_Find(const char *alias)
{
	return Alias_ListFind(Alias_Global(), alias);
}

const char *Alias_FindRandom(const char *alias)
{
	return Alias_ListFindRandom(Alias_Global(), alias);
}

void Alias_Dump(void)
{
	Alias_ListDump(Alias_Global());
}

void Alias_Clear(void)
{
	// Empties the list but keeps its record, so the global pointer stays valid for later
	// additions.
	Alias_ListClear(Alias_Global());
}

int Alias_Delete(void)
{
	return 1;
}
