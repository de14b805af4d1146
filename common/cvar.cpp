// The cvar store, its set and get rules, the cvar console commands, the
// archived lines of the configuration file, info strings and module mirrors.

#include "common/cvar.h"

#include <climits>
#include <cmath>

#include "common/cmd.h"
#include "common/common.h"
#include "common/files.h"
#include "common/memory.h"

// Slots are handed out in creation order and never move, so a module's
// mirror can keep a slot number as its handle.
static cvar_t cvar_indexes[MAX_CVARS];
static int cvar_numIndexes;
static cvar_t *cvar_vars;  // newest first

int cvar_modifiedFlags;
cvar_t *cvar_cheats;

// "developer" is looked at on every set; keep it at hand once it exists.
static cvar_t *cvar_developer;

// Longest value "set" and its kin build from their words.
#define SET_VALUE_CHARS 253

static const char PASSWORD_SUFFIX[] = "password";
static const char HIDDEN_VALUE[] = "********";

// ===========================================================================
// Helpers

static inline int Cvar_UpperChar(int c)
{
	return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

static bool Cvar_ValidateName(const char *name)
{
	return name && !strchr(name, '\\') && !strchr(name, '"') && !strchr(name, ';');
}

static bool Cvar_HoldsPassword(const char *name)
{
	const size_t len = name ? strlen(name) : 0;
	const size_t suffix = sizeof(PASSWORD_SUFFIX) - 1;
	return len >= suffix && !Q_stricmp(name + len - suffix, PASSWORD_SUFFIX);
}

static const char *Cvar_Shown(const char *name, const char *value)
{
	if (!value) {
		return "(null)";
	}
	if (value[0] && Cvar_HoldsPassword(name)) {
		return HIDDEN_VALUE;
	}
	return value;
}

static bool Cvar_IsIntegral(float value)
{
	return std::isfinite(value) && value == std::trunc(value) && value >= (float)INT_MIN &&
	       value < -(float)INT_MIN;
}

static void Cvar_FormatNumber(char *buffer, int size, float value)
{
	if (Cvar_IsIntegral(value)) {
		snprintf(buffer, size, "%i", (int)value);
	} else {
		snprintf(buffer, size, "%f", value);
	}
}

static void Cvar_ParseValue(cvar_t *var)
{
	var->value = strtof(var->string, NULL);
	const long n = strtol(var->string, NULL, 10);
	var->integer = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : (int)n;
}

static int Cvar_DeveloperLevel(void)
{
	return cvar_developer ? cvar_developer->integer : 0;
}

// ===========================================================================
// Lookup

cvar_t *Cvar_FindVar(const char *name)
{
	if (!name) {
		return NULL;
	}
	// The first letter rules out nearly every entry without a call.
	const int first = Cvar_UpperChar((unsigned char)name[0]);
	for (cvar_t *var = cvar_vars; var; var = var->next) {
		if (Cvar_UpperChar((unsigned char)var->name[0]) == first && !Q_stricmp(name, var->name)) {
			return var;
		}
	}
	return NULL;
}

float Cvar_VariableValue(const char *name)
{
	const cvar_t *var = Cvar_FindVar(name);
	return var ? var->value : 0;
}

int Cvar_VariableIntegerValue(const char *name)
{
	const cvar_t *var = Cvar_FindVar(name);
	return var ? var->integer : 0;
}

const char *Cvar_VariableString(const char *name)
{
	const cvar_t *var = Cvar_FindVar(name);
	return var ? var->string : "";
}

void Cvar_VariableStringBuffer(const char *name, char *buffer, int size)
{
	const cvar_t *var = Cvar_FindVar(name);
	Q_strncpyz(buffer, var ? var->string : "", size);
}

// ===========================================================================
// Creation and setting

// The next slot in creation order; once all were handed out, a slot that
// cvar_restart emptied, so that re-creating user cvars cannot exhaust the
// table in a long session.
static cvar_t *Cvar_NewSlot(void)
{
	if (cvar_numIndexes < MAX_CVARS) {
		return &cvar_indexes[cvar_numIndexes++];
	}
	for (cvar_t &slot : cvar_indexes) {
		if (!slot.name) {
			return &slot;
		}
	}
	Com_Error(ERR_FATAL, "MAX_CVARS");
}

static cvar_t *Cvar_Create(const char *name, const char *value, int flags)
{
	cvar_t *var = Cvar_NewSlot();
	var->name = CopyString(name);
	var->string = CopyString(value);
	var->resetString = CopyString(value);
	var->latchedString = NULL;
	var->flags = flags;
	var->modified = qtrue;
	var->modificationCount = 1;
	Cvar_ParseValue(var);
	var->next = cvar_vars;
	cvar_vars = var;
	if (!Q_stricmp(var->name, "developer")) {
		cvar_developer = var;
	}
	return var;
}

static void Cvar_TraceSet(const char *name, const char *value);
static cvar_t *Cvar_SetFound(cvar_t *var, const char *name, const char *value, qboolean force);

cvar_t *Cvar_Get(const char *name, const char *value, int flags)
{
	if (!name || !value) {
		Com_Error(ERR_FATAL, "Cvar_Get: NULL parameter");
	}
	if (!Cvar_ValidateName(name)) {
		Com_Printf("invalid cvar name string: %s\n", name);
		name = "BADNAME";
	}

	cvar_t *var = Cvar_FindVar(name);
	if (!var) {
		return Cvar_Create(name, value, flags);
	}

	// Code that asks for a cvar the user made first owns its default.
	const bool claimed = (var->flags & CVAR_USER_CREATED) && !(flags & CVAR_USER_CREATED);
	if ((claimed || (flags & CVAR_NEW_DEFAULT)) && value[0]) {
		var->flags &= ~CVAR_USER_CREATED;
		char *old = var->resetString;
		var->resetString = CopyString(value);
		Z_Free(old);
		cvar_modifiedFlags |= flags;
	}
	// Even with an empty default the cvar now belongs to code that may keep
	// the pointer, so cvar_restart must not free it.
	if (claimed) {
		var->flags &= ~CVAR_USER_CREATED;
	}
	var->flags |= flags;

	if (!var->resetString[0]) {
		char *old = var->resetString;
		var->resetString = CopyString(value);
		Z_Free(old);
	} else if (value[0] && strcmp(var->resetString, value) && Cvar_DeveloperLevel() == 2) {
		Com_DPrintf("Warning: cvar \"%s\" given initial values: \"%s\" and \"%s\"\n", var->name,
		            Cvar_Shown(var->name, var->resetString), Cvar_Shown(var->name, value));
	}

	// A latched change takes effect when the owner fetches the cvar again.
	if (var->latchedString) {
		char *latched = var->latchedString;
		var->latchedString = NULL;
		Cvar_TraceSet(var->name, latched);
		Cvar_SetFound(var, var->name, latched, qtrue);
		Z_Free(latched);
	}
	return var;
}

// The non-forced rules; true when the set stops here.
static bool Cvar_Refused(cvar_t *var, const char *name, const char *value)
{
	if (var->flags & CVAR_ROM) {
		Com_Printf("%s is read only.\n", name);
		return true;
	}
	if (var->flags & CVAR_INIT) {
		Com_Printf("%s is write protected.\n", name);
		return true;
	}
	// Tested before the latch, so a latched value cannot carry a cheat
	// setting past the protection into the next restart.
	if ((var->flags & CVAR_CHEAT) && cvar_cheats && !cvar_cheats->integer) {
		Com_Printf("%s is cheat protected.\n", name);
		return true;
	}
	if (var->flags & (CVAR_LATCH | CVAR_SOUND_LATCH)) {
		if (var->latchedString) {
			if (!strcmp(value, var->latchedString)) {
				return true;
			}
			Z_Free(var->latchedString);
			var->latchedString = NULL;
		} else if (!strcmp(value, var->string)) {
			return true;
		}
		Com_Printf("%s will be changed upon restarting.\n", name);
		var->latchedString = CopyString(value);
		var->modified = qtrue;
		var->modificationCount++;
		return true;
	}
	return false;
}

static void Cvar_TraceSet(const char *name, const char *value)
{
	if (Cvar_DeveloperLevel() == 2) {
		Com_DPrintf("Cvar_Set2: %s %s\n", name ? name : "(null)", Cvar_Shown(name, value));
	}
}

// The set rules for a cvar already found; name is the name as the caller
// gave it, for the messages. A NULL value means the default.
static cvar_t *Cvar_SetFound(cvar_t *var, const char *name, const char *value, qboolean force)
{
	if (!value) {
		value = var->resetString;
	}

	cvar_modifiedFlags |= var->flags;

	if (force) {
		if (var->latchedString) {
			Z_Free(var->latchedString);
			var->latchedString = NULL;
		}
	} else if (Cvar_Refused(var, name, value)) {
		return var;
	}

	if (!strcmp(value, var->string)) {
		return var;
	}
	var->modified = qtrue;
	var->modificationCount++;
	// Copy first: value may point into this record.
	char *old = var->string;
	var->string = CopyString(value);
	Z_Free(old);
	Cvar_ParseValue(var);
	return var;
}

cvar_t *Cvar_Set2(const char *name, const char *value, qboolean force)
{
	Cvar_TraceSet(name, value);
	if (!Cvar_ValidateName(name)) {
		Com_Printf("invalid cvar name string: %s\n", name ? name : "(null)");
		name = "BADNAME";
	}

	cvar_t *var = Cvar_FindVar(name);
	if (!var) {
		if (!value) {
			return NULL;
		}
		return Cvar_Get(name, value, force ? 0 : CVAR_USER_CREATED);
	}
	return Cvar_SetFound(var, name, value, force);
}

cvar_t *Cvar_Set(const char *name, const char *value)
{
	return Cvar_Set2(name, value, qtrue);
}

void Cvar_SetValue(const char *name, float value)
{
	// Room for every float in "%f" form, so the number is never cut.
	char text[64];
	Cvar_FormatNumber(text, sizeof(text), value);
	Cvar_Set(name, text);
}

void Cvar_Reset(const char *name)
{
	Cvar_Set2(name, NULL, qfalse);
}

void Cvar_SetCheatState(void)
{
	for (cvar_t *var = cvar_vars; var; var = var->next) {
		if (var->flags & CVAR_CHEAT) {
			Cvar_TraceSet(var->name, var->resetString);
			Cvar_SetFound(var, var->name, var->resetString, qtrue);
		}
	}
}

qboolean Cvar_Command(void)
{
	cvar_t *var = Cvar_FindVar(Cmd_Argv(0));
	if (!var) {
		return qfalse;
	}
	if (Cmd_Argc() == 1) {
		Com_Printf("\"%s\" is:\"%s\" default:\"%s\"\n", var->name, Cvar_Shown(var->name, var->string),
		           Cvar_Shown(var->name, var->resetString));
		if (var->latchedString) {
			Com_Printf("latched: \"%s\"\n", Cvar_Shown(var->name, var->latchedString));
		}
		return qtrue;
	}
	Cvar_TraceSet(var->name, Cmd_Argv(1));
	Cvar_SetFound(var, var->name, Cmd_Argv(1), qfalse);
	return qtrue;
}

// Frees a cvar's strings and leaves its slot empty.
static void Cvar_EmptySlot(cvar_t *var)
{
	Z_Free(var->name);
	Z_Free(var->string);
	Z_Free(var->resetString);
	if (var->latchedString) {
		Z_Free(var->latchedString);
	}
	*var = cvar_t{};
}

// Removes every user-created cvar and returns the others to their defaults,
// except those the restart must keep.
static void Cvar_Restart_f(void)
{
	cvar_t **back = &cvar_vars;
	while (*back) {
		cvar_t *var = *back;
		if (var->flags & (CVAR_ROM | CVAR_INIT | CVAR_NORESTART)) {
			back = &var->next;
			continue;
		}
		if (var->flags & CVAR_USER_CREATED) {
			*back = var->next;
			if (var == cvar_developer) {
				cvar_developer = NULL;
			}
			// The slot stays, empty, so mirror handles keep their meaning.
			Cvar_EmptySlot(var);
			continue;
		}
		Cvar_TraceSet(var->name, var->resetString);
		Cvar_SetFound(var, var->name, var->resetString, qtrue);
		back = &var->next;
	}
	// The start-up command line still holds: a dedicated server stays one,
	// and keeps its port and passwords.
	Com_StartupVariable(NULL);
}

// ===========================================================================
// Configuration, info strings, completion

void Cvar_WriteVariables(fileHandle_t f)
{
	static const char prefix[] = "seta ";
	for (const cvar_t *var = cvar_vars; var; var = var->next) {
		if (!(var->flags & CVAR_ARCHIVE)) {
			continue;
		}
		const char *value = var->latchedString ? var->latchedString : var->string;
		if (!strcmp(value, var->resetString)) {
			continue;
		}
		// Cut the value, never the closing quote and newline, so a long
		// value cannot swallow the next line of the file.
		const size_t fixed = (sizeof(prefix) - 1) + strlen(var->name) + 4;
		size_t len = strlen(value);
		if (fixed >= MAX_STRING_CHARS) {
			continue;
		}
		if (len > MAX_STRING_CHARS - 1 - fixed) {
			len = MAX_STRING_CHARS - 1 - fixed;
		}
		char line[MAX_STRING_CHARS];
		const int written = snprintf(line, sizeof(line), "%s%s \"%.*s\"\n", prefix, var->name, (int)len, value);
		if (written < 0 || written >= (int)sizeof(line)) {
			continue;  // cannot happen after the cut above; never write half a line
		}
		FS_Printf(f, "%s", line);
	}
}

const char *Cvar_InfoString(int bits)
{
	static char info[MAX_INFO_STRING];
	info[0] = 0;
	for (const cvar_t *var = cvar_vars; var; var = var->next) {
		if (var->flags & bits) {
			Info_SetValueForKey(info, var->name, var->string);
		}
	}
	return info;
}

void Cvar_InfoStringBuffer(int bits, char *buffer, int size)
{
	Q_strncpyz(buffer, Cvar_InfoString(bits), size);
}

const char *Cvar_CompleteVariable(const char *partial)
{
	if (!partial || !partial[0]) {
		return NULL;
	}
	for (const cvar_t *var = cvar_vars; var; var = var->next) {
		if (!Q_stricmp(partial, var->name)) {
			return var->name;
		}
	}
	const int len = (int)strlen(partial);
	for (const cvar_t *var = cvar_vars; var; var = var->next) {
		if (!Q_stricmpn(partial, var->name, len)) {
			return var->name;
		}
	}
	return NULL;
}

const char *Cvar_CompleteVariableByNumber(const char *partial, int n)
{
	if (!partial) {
		return NULL;
	}
	const int len = (int)strlen(partial);
	for (const cvar_t *var = cvar_vars; var; var = var->next) {
		if (!Q_stricmpn(partial, var->name, len) && n-- == 0) {
			return var->name;
		}
	}
	return NULL;
}

// ===========================================================================
// Module mirrors

void Cvar_Register(registeredCvar_t *record, const char *name, const char *value, int flags)
{
	cvar_t *var = Cvar_Get(name, value, flags);
	if (!record) {
		return;
	}
	record->handle = (int)(var - cvar_indexes);
	record->modificationCount = -1;
	Cvar_Update(record);
}

void Cvar_Update(registeredCvar_t *record)
{
	if (!record) {
		return;
	}
	if (record->handle < 0 || record->handle >= cvar_numIndexes) {
		Com_Error(ERR_DROP, "Cvar_Update: handle out of range");
	}
	const cvar_t *var = &cvar_indexes[record->handle];
	if (var->modificationCount == record->modificationCount || !var->string) {
		return;
	}
	record->modificationCount = var->modificationCount;
	Q_strncpyz(record->string, var->string, sizeof(record->string));
	record->value = var->value;
	record->integer = var->integer;
}

// ===========================================================================
// Start-up

// Empties the store, freeing what an earlier start left behind.
static void Cvar_Clear(void)
{
	for (int i = 0; i < cvar_numIndexes; i++) {
		cvar_t *var = &cvar_indexes[i];
		if (var->name) {
			Cvar_EmptySlot(var);
		}
	}
	cvar_numIndexes = 0;
	cvar_vars = NULL;
	cvar_modifiedFlags = 0;
	cvar_developer = NULL;
}

static void Cvar_AddCommands(void);

void Cvar_Init(void)
{
	Cvar_Clear();
	cvar_cheats = Cvar_Get("cheats", "1", CVAR_ROM | CVAR_SYSTEMINFO);
	Cvar_AddCommands();
}

// ===========================================================================
// Console commands (every set here is non-forced: the text comes from outside)

static void Cvar_Toggle_f(void)
{
	if (Cmd_Argc() != 2) {
		Com_Printf("usage: toggle <variable>\n");
		return;
	}
	// A missing cvar counts as 0 and is created as "1".
	const float value = Cvar_VariableValue(Cmd_Argv(1));
	Cvar_Set2(Cmd_Argv(1), std::trunc(value) == 0.0f ? "1" : "0", qfalse);
}

// Arguments 2 onward joined by single blanks. A value past SET_VALUE_CHARS
// is refused with a message rather than cut: a cut password is another
// password, and an empty one turns a protection off.
static bool Cvar_JoinValue(char (&out)[SET_VALUE_CHARS + 1])
{
	size_t len = 0;
	out[0] = 0;
	for (int i = 2; i < Cmd_Argc(); i++) {
		const char *arg = Cmd_Argv(i);
		const size_t argLen = strlen(arg);
		const size_t sep = i > 2 ? 1 : 0;
		if (len + sep + argLen > SET_VALUE_CHARS) {
			Com_Printf("Value for %s is too long (at most %i characters)\n", Cmd_Argv(1), SET_VALUE_CHARS);
			return false;
		}
		if (sep) {
			out[len++] = ' ';
		}
		memcpy(out + len, arg, argLen);
		len += argLen;
		out[len] = 0;
	}
	return true;
}

static void Cvar_Set_f(void)
{
	if (Cmd_Argc() < 3) {
		Com_Printf("usage: set <variable> <value>\n");
		return;
	}
	char value[SET_VALUE_CHARS + 1];
	if (Cvar_JoinValue(value)) {
		Cvar_Set2(Cmd_Argv(1), value, qfalse);
	}
}

// "sets", "setu", "seta": a set that also marks the cvar.
static void Cvar_SetWithFlag(const char *usage, int flag)
{
	if (Cmd_Argc() != 3) {
		Com_Printf("%s", usage);
		return;
	}
	char value[SET_VALUE_CHARS + 1];
	if (!Cvar_JoinValue(value)) {
		return;
	}
	Cvar_Set2(Cmd_Argv(1), value, qfalse);
	cvar_t *var = Cvar_FindVar(Cmd_Argv(1));
	if (var) {
		// A new cvar's creation reported no flags: without this a "seta"
		// of one would wait for some other change to reach the file.
		var->flags |= flag;
		cvar_modifiedFlags |= flag;
	}
}

static void Cvar_SetS_f(void)
{
	Cvar_SetWithFlag("usage: sets <variable> <value>\n", CVAR_SERVERINFO);
}

static void Cvar_SetU_f(void)
{
	Cvar_SetWithFlag("usage: setu <variable> <value>\n", CVAR_USERINFO);
}

static void Cvar_SetA_f(void)
{
	Cvar_SetWithFlag("usage: seta <variable> <value>\n", CVAR_ARCHIVE);
}

static void Cvar_Reset_f(void)
{
	if (Cmd_Argc() != 2) {
		Com_Printf("usage: reset <variable>\n");
		return;
	}
	Cvar_Reset(Cmd_Argv(1));
}

typedef float (*cvarArithmetic_t)(float value, float amount);

static void Cvar_Arithmetic(const char *usage, cvarArithmetic_t op)
{
	if (Cmd_Argc() < 3) {
		Com_Printf("%s", usage);
		return;
	}
	const float amount = strtof(Cmd_Argv(2), NULL);
	const float result = op(Cvar_VariableValue(Cmd_Argv(1)), amount);
	char text[64];
	Cvar_FormatNumber(text, sizeof(text), result);
	Cvar_Set2(Cmd_Argv(1), text, qfalse);
}

static void Cvar_Add_f(void)
{
	Cvar_Arithmetic("usage: add <variable> <amount>\n", [](float v, float a) { return v + a; });
}

static void Cvar_Subtract_f(void)
{
	Cvar_Arithmetic("usage: subtract <variable> <amount>\n", [](float v, float a) { return v - a; });
}

static void Cvar_Scale_f(void)
{
	Cvar_Arithmetic("usage: scale <variable> <amount>\n", [](float v, float a) { return v * a; });
}

static void Cvar_List_f(void)
{
	const char *match = Cmd_Argc() > 1 ? Cmd_Argv(1) : NULL;
	int total = 0;
	for (const cvar_t *var = cvar_vars; var; var = var->next) {
		total++;
		if (match && !Com_Filter(match, var->name, qfalse)) {
			continue;
		}
		const int f = var->flags;
		const char columns[8] = {
			(f & CVAR_SERVERINFO) ? 'S' : ' ',
			(f & CVAR_USERINFO) ? 'U' : ' ',
			(f & CVAR_ROM) ? 'R' : ' ',
			(f & CVAR_INIT) ? 'I' : ' ',
			(f & CVAR_ARCHIVE) ? 'A' : ' ',
			(f & (CVAR_LATCH | CVAR_SOUND_LATCH)) ? 'L' : ' ',
			(f & CVAR_CHEAT) ? 'C' : ' ',
			0,
		};
		Com_Printf("%s %s \"%s\"\n", columns, var->name, Cvar_Shown(var->name, var->string));
	}
	Com_Printf("\n%i total cvars\n", total);
}

static void Cvar_AddCommands(void)
{
	Cmd_AddCommand("toggle", Cvar_Toggle_f);
	Cmd_AddCommand("set", Cvar_Set_f);
	Cmd_AddCommand("sets", Cvar_SetS_f);
	Cmd_AddCommand("setu", Cvar_SetU_f);
	Cmd_AddCommand("seta", Cvar_SetA_f);
	Cmd_AddCommand("reset", Cvar_Reset_f);
	Cmd_AddCommand("cvarlist", Cvar_List_f);
	Cmd_AddCommand("cvar_restart", Cvar_Restart_f);
	Cmd_AddCommand("add", Cvar_Add_f);
	Cmd_AddCommand("subtract", Cvar_Subtract_f);
	Cmd_AddCommand("scale", Cvar_Scale_f);
}
