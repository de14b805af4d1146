// The command buffer, the tokenizer every handler reads its words from,
// registered commands, aliases, and the dispatch of one command line.

#include "common/cmd.h"

#include <climits>
#include <string>

#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "common/msg.h"

typedef struct cmd_function_s {
	struct cmd_function_s *next;
	char *name;
	cmdFunction_t function;  // NULL: the name is only reserved
} cmd_function_t;

typedef struct cmdalias_s {
	struct cmdalias_s *next;
	char name[ALIAS_NAME_SIZE];
	char *value;
} cmdalias_t;

static msg_t cmd_text;
static byte cmd_text_buf[CMD_BUFFER_SIZE];

// 0: none; 1: hold the buffer until the next pass; above 1: milliseconds.
static int cmd_wait;
// Expansions in the current pass, so an alias that calls itself ends.
static int alias_count;

static int cmd_argc;
static char *cmd_argv[MAX_STRING_TOKENS];
static char cmd_tokenized[CMD_TOKENIZED_SIZE];
static char cmd_args[MAX_STRING_CHARS];

static cmd_function_t *cmd_functions;
static cmdalias_t *cmd_alias;

// ===========================================================================
// Command buffer

void Cbuf_Init(void)
{
	cmd_text = msg_t{};
	cmd_text.data = cmd_text_buf;
	cmd_text.maxsize = sizeof(cmd_text_buf);
	cmd_text.length = 0;
}

void Cbuf_AddText(const char *text)
{
	if (!text) {
		return;
	}
	const size_t len = strlen(text);
	if ((size_t)cmd_text.length + len >= (size_t)cmd_text.maxsize) {
		Com_Printf("Cbuf_AddText: overflow\n");
		return;
	}
	memcpy(cmd_text.data + cmd_text.length, text, len);
	cmd_text.length += (int)len;
}

bool Cbuf_HasRoomForLine(int len)
{
	// Cbuf_AddText keeps one byte free after the text and after the break.
	return len >= 0 && (long long)cmd_text.length + len + 2 <= cmd_text.maxsize;
}

void Cbuf_InsertText(const char *text)
{
	if (!text) {
		return;
	}
	// The text is followed by a newline so it never joins what follows.
	const size_t len = strlen(text) + 1;
	if ((size_t)cmd_text.length + len > (size_t)cmd_text.maxsize) {
		Com_Printf("Cbuf_InsertText overflowed\n");
		return;
	}
	memmove(cmd_text.data + len, cmd_text.data, cmd_text.length);
	memcpy(cmd_text.data, text, len - 1);
	cmd_text.data[len - 1] = '\n';
	cmd_text.length += (int)len;
}

void Cbuf_ExecuteText(int execWhen, const char *text)
{
	switch (execWhen) {
	case EXEC_NOW:
		Cmd_ExecuteString(text);
		break;
	case EXEC_INSERT:
		Cbuf_InsertText(text);
		break;
	case EXEC_APPEND:
		Cbuf_AddText(text);
		break;
	default:
		Com_Error(ERR_FATAL, "Cbuf_ExecuteText: bad exec_when");
	}
}

// Length of the first line of the buffer: it ends at a ';' outside quotes
// or at any line break.
static int Cbuf_LineLength(void)
{
	const char *text = (const char *)cmd_text.data;
	int quotes = 0;
	for (int i = 0; i < cmd_text.length; i++) {
		if (text[i] == '"') {
			quotes++;
		}
		if (!(quotes & 1) && text[i] == ';') {
			return i;
		}
		if (text[i] == '\n' || text[i] == '\r') {
			return i;
		}
	}
	return cmd_text.length;
}

// True while a pending wait holds the rest of the buffer.
static bool Cbuf_Waiting(int msec)
{
	if (cmd_wait == 1) {
		cmd_wait = 0;
		return true;
	}
	if (cmd_wait != 0) {
		const long long rest = (long long)cmd_wait - msec;
		if (rest > 0) {
			cmd_wait = rest > INT_MAX ? INT_MAX : (int)rest;
			return true;
		}
		cmd_wait = 0;
	}
	return false;
}

void Cbuf_Execute(int msec)
{
	// Local, with room for a whole buffer and its terminator, because a
	// command may run another pass.
	char line[CMD_BUFFER_SIZE + 1];

	alias_count = 0;
	while (cmd_text.length) {
		if (Cbuf_Waiting(msec)) {
			break;
		}
		const int len = Cbuf_LineLength();
		if (len < 0 || len > CMD_BUFFER_SIZE) {
			Com_Error(ERR_FATAL, "Cbuf_Execute: corrupt buffer");
		}
		memcpy(line, cmd_text.data, (size_t)len);
		line[len] = 0;

		// Removed before it runs, so the command can insert text in front
		// of what follows it.
		if (len == cmd_text.length) {
			cmd_text.length = 0;
		} else {
			const int skip = len + 1;
			cmd_text.length -= skip;
			memmove(cmd_text.data, cmd_text.data + skip, cmd_text.length);
		}
		Cmd_ExecuteString(line);
	}
}

// ===========================================================================
// Tokenizer

// Bytes from 0x80 up count as separators, as they do on a signed-char build.
static inline bool Cmd_IsSeparator(char c)
{
	return (signed char)c <= ' ';
}

static inline bool Cmd_StartsComment(const char *text)
{
	return text[0] == '/' && (text[1] == '/' || text[1] == '*');
}

// Skips separators and comments; NULL when the line has no more tokens.
static const char *Cmd_SkipToToken(const char *text)
{
	for (;;) {
		while (*text && Cmd_IsSeparator(*text)) {
			text++;
		}
		if (!*text || (text[0] == '/' && text[1] == '/')) {
			return NULL;
		}
		if (text[0] == '/' && text[1] == '*') {
			const char *close = strstr(text + 2, "*/");
			if (!close) {
				return NULL;
			}
			text = close + 2;
			continue;
		}
		return text;
	}
}

void Cmd_TokenizeString(const char *text)
{
	char *out = cmd_tokenized;
	// The last byte is kept for the terminator of a token cut at the end.
	char *const last = cmd_tokenized + sizeof(cmd_tokenized) - 1;

	cmd_argc = 0;
	if (!text) {
		return;
	}
	while (cmd_argc < MAX_STRING_TOKENS) {
		text = Cmd_SkipToToken(text);
		if (!text || out > last) {
			return;
		}
		cmd_argv[cmd_argc++] = out;

		if (*text == '"') {
			text++;
			while (*text && *text != '"') {
				if (out < last) {
					*out++ = *text;
				}
				text++;
			}
			*out++ = 0;
			if (!*text) {
				return;
			}
			text++;
			continue;
		}

		while (!Cmd_IsSeparator(*text) && *text != '"' && !Cmd_StartsComment(text)) {
			if (out < last) {
				*out++ = *text;
			}
			text++;
		}
		*out++ = 0;
		if (!*text) {
			return;
		}
	}
}

int Cmd_Argc(void)
{
	return cmd_argc;
}

const char *Cmd_Argv(int n)
{
	if ((unsigned)n >= (unsigned)cmd_argc) {
		return "";
	}
	return cmd_argv[n];
}

void Cmd_ArgvBuffer(int n, char *buffer, int size)
{
	Q_strncpyz(buffer, Cmd_Argv(n), size);
}

// The words from `first` on, joined by single blanks and cut after `limit`
// characters; gives the length, without a terminator.
static size_t Cmd_JoinArgs(int first, char *out, size_t limit)
{
	size_t len = 0;
	for (int i = first; i < cmd_argc; i++) {
		for (const char *s = cmd_argv[i]; *s && len < limit; s++) {
			out[len++] = *s;
		}
		if (i != cmd_argc - 1 && len < limit) {
			out[len++] = ' ';
		}
	}
	return len;
}

const char *Cmd_Args(void)
{
	cmd_args[Cmd_JoinArgs(1, cmd_args, sizeof(cmd_args) - 1)] = 0;
	return cmd_args;
}

void Cmd_ArgsBuffer(char *buffer, int size)
{
	Q_strncpyz(buffer, Cmd_Args(), size);
}

// ===========================================================================
// Commands and aliases

void Cmd_AddCommand(const char *name, cmdFunction_t function)
{
	if (!name) {
		return;
	}
	for (const cmd_function_t *cmd = cmd_functions; cmd; cmd = cmd->next) {
		if (!strcmp(name, cmd->name)) {
			// A second registration without a handler only reserves the name.
			if (function) {
				Com_Printf("Cmd_AddCommand: %s already defined\n", name);
			}
			return;
		}
	}
	cmd_function_t *cmd = (cmd_function_t *)Z_TagMalloc(sizeof(cmd_function_t), TAG_STRINGS_AND_COMMANDS);
	cmd->name = CopyString(name);
	cmd->function = function;
	cmd->next = cmd_functions;
	cmd_functions = cmd;
}

void Cmd_RemoveCommand(const char *name)
{
	if (!name) {
		return;
	}
	for (cmd_function_t **back = &cmd_functions; *back; back = &(*back)->next) {
		cmd_function_t *cmd = *back;
		if (!strcmp(name, cmd->name)) {
			*back = cmd->next;
			Z_Free(cmd->name);
			Z_Free(cmd);
			return;
		}
	}
}

static cmdalias_t *Cmd_FindAliasExact(const char *name)
{
	for (cmdalias_t *a = cmd_alias; a; a = a->next) {
		if (!strcmp(name, a->name)) {
			return a;
		}
	}
	return NULL;
}

void Cmd_Alias(const char *name, const char *text)
{
	if (!name || !text) {
		return;
	}
	if (strlen(name) >= ALIAS_NAME_SIZE) {
		Com_Printf("Alias name is too long\n");
		return;
	}
	cmdalias_t *a = Cmd_FindAliasExact(name);
	if (a) {
		char *old = a->value;
		a->value = CopyString(text);
		Z_Free(old);
	} else {
		a = (cmdalias_t *)Z_TagMalloc(sizeof(cmdalias_t), TAG_STRINGS_AND_COMMANDS);
		Q_strncpyz(a->name, name, sizeof(a->name));
		a->value = CopyString(text);
		a->next = cmd_alias;
		cmd_alias = a;
	}
	// Aliases are part of the written configuration.
	cvar_modifiedFlags |= CVAR_ARCHIVE;
}

void Cmd_WriteAliases(fileHandle_t f)
{
	static const char prefix[] = "alias ";
	for (const cmdalias_t *a = cmd_alias; a; a = a->next) {
		// The newline the alias command appends is not part of the line.
		size_t len = strlen(a->value);
		if (len && a->value[len - 1] == '\n') {
			len--;
		}
		// Cut the text, never the closing quote and newline, so a long alias
		// cannot swallow the next line of the file.
		const size_t fixed = (sizeof(prefix) - 1) + strlen(a->name) + 4;
		const size_t room = MAX_STRING_CHARS - 1 - fixed;
		if (len > room) {
			len = room;
		}
		char line[MAX_STRING_CHARS];
		snprintf(line, sizeof(line), "%s%s \"%.*s\"\n", prefix, a->name, (int)len, a->value);
		FS_Printf(f, "%s", line);
	}
}

static void Cmd_ExpandAlias(const cmdalias_t *a)
{
	// Every expansion after the limit is refused too: two aliases that
	// call each other twice would otherwise refill the buffer for ever.
	if (alias_count >= ALIAS_LOOP_COUNT) {
		Com_Printf("ALIAS_LOOP_COUNT\n");
		return;
	}
	alias_count++;
	Cbuf_InsertText(a->value);
}

void Cmd_ExecuteString(const char *text)
{
	Cmd_TokenizeString(text);
	if (!cmd_argc) {
		return;
	}

	for (cmd_function_t **back = &cmd_functions; *back; back = &(*back)->next) {
		cmd_function_t *cmd = *back;
		if (!Q_stricmp(cmd_argv[0], cmd->name)) {
			// Move to front, so lookups and "cmdlist" favour recent commands.
			*back = cmd->next;
			cmd->next = cmd_functions;
			cmd_functions = cmd;
			if (cmd->function) {
				cmd->function();
				return;
			}
			break;
		}
	}

	for (const cmdalias_t *a = cmd_alias; a; a = a->next) {
		if (!Q_stricmp(cmd_argv[0], a->name)) {
			Cmd_ExpandAlias(a);
			return;
		}
	}

	if (Cvar_Command()) {
		return;
	}
	if (Cvar_VariableIntegerValue("cl_running") && CL_GameCommand()) {
		return;
	}
	if (Cvar_VariableIntegerValue("sv_running") && SV_GameCommand()) {
		return;
	}
	CL_ForwardCommandToServer();
}

// ===========================================================================
// Completion

const char *Cmd_CompleteCommand(const char *partial)
{
	if (!partial || !partial[0]) {
		return NULL;
	}
	const size_t len = strlen(partial);
	for (const cmd_function_t *cmd = cmd_functions; cmd; cmd = cmd->next) {
		if (!Q_stricmp(partial, cmd->name)) {
			return cmd->name;
		}
	}
	for (const cmdalias_t *a = cmd_alias; a; a = a->next) {
		if (!strcmp(partial, a->name)) {
			return a->name;
		}
	}
	for (const cmd_function_t *cmd = cmd_functions; cmd; cmd = cmd->next) {
		if (!Q_stricmpn(partial, cmd->name, (int)len)) {
			return cmd->name;
		}
	}
	for (const cmdalias_t *a = cmd_alias; a; a = a->next) {
		if (!strncmp(partial, a->name, len)) {
			return a->name;
		}
	}
	return NULL;
}

const char *Cmd_CompleteCommandByNumber(const char *partial, int n)
{
	if (!partial || !partial[0]) {
		return NULL;
	}
	const size_t len = strlen(partial);
	for (const cmd_function_t *cmd = cmd_functions; cmd; cmd = cmd->next) {
		if (!strncmp(partial, cmd->name, len) && n-- == 0) {
			return cmd->name;
		}
	}
	for (const cmdalias_t *a = cmd_alias; a; a = a->next) {
		if (!strncmp(partial, a->name, len) && n-- == 0) {
			return a->name;
		}
	}
	return NULL;
}

// ===========================================================================
// Built-in commands

static void Cmd_Exec_f(void)
{
	if (Cmd_Argc() != 2) {
		Com_Printf("exec <filename> : execute a script file\n");
		return;
	}
	char typed[MAX_STRING_CHARS];
	char filename[MAX_QPATH];
	Q_strncpyz(typed, Cmd_Argv(1), sizeof(typed));
	Q_strncpyz(filename, typed, sizeof(filename));
	COM_DefaultExtension(filename, sizeof(filename), ".cfg");

	void *text = NULL;
	const int len = FS_ReadFile(filename, &text);
	if (len < 0 || !text) {
		Com_Printf("couldn't exec %s\n", typed);
		return;
	}
	Com_Printf("execing %s\n", typed);
	Cbuf_InsertText((const char *)text);
	FS_FreeFile(text);
}

static void Cmd_Vstr_f(void)
{
	if (Cmd_Argc() != 2) {
		Com_Printf("vstr <variablename> : execute a variable command\n");
		return;
	}
	std::string text = Cvar_VariableString(Cmd_Argv(1));
	text += '\n';
	Cbuf_InsertText(text.c_str());
}

static void Cmd_Echo_f(void)
{
	std::string text;
	for (int i = 1; i < Cmd_Argc(); i++) {
		text += Cmd_Argv(i);
		text += ' ';
	}
	text += '\n';
	Com_Printf("%s", text.c_str());
}

static void Cmd_Wait_f(void)
{
	if (Cmd_Argc() == 2) {
		const long n = strtol(Cmd_Argv(1), NULL, 10);
		cmd_wait = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : (int)n;
	} else {
		cmd_wait = 1;
	}
}

static void Cmd_Alias_f(void)
{
	if (Cmd_Argc() == 1) {
		Com_Printf("Current alias commands:\n");
		for (const cmdalias_t *a = cmd_alias; a; a = a->next) {
			Com_Printf("%s : %s\n", a->name, a->value);
		}
		return;
	}
	// The words after the name, joined, with room kept for the newline.
	char text[MAX_STRING_CHARS];
	size_t len = Cmd_JoinArgs(2, text, sizeof(text) - 2);
	text[len++] = '\n';
	text[len] = 0;
	Cmd_Alias(Cmd_Argv(1), text);
}

static void Cmd_List_f(void)
{
	const char *match = Cmd_Argc() > 1 ? Cmd_Argv(1) : NULL;
	int count = 0;
	for (const cmd_function_t *cmd = cmd_functions; cmd; cmd = cmd->next) {
		if (match && !Com_Filter(match, cmd->name, qfalse)) {
			continue;
		}
		Com_Printf("%s\n", cmd->name);
		count++;
	}
	Com_Printf("%i commands\n", count);
}

void Cmd_Init(void)
{
	Cmd_AddCommand("cmdlist", Cmd_List_f);
	Cmd_AddCommand("exec", Cmd_Exec_f);
	Cmd_AddCommand("vstr", Cmd_Vstr_f);
	Cmd_AddCommand("echo", Cmd_Echo_f);
	Cmd_AddCommand("wait", Cmd_Wait_f);
	Cmd_AddCommand("alias", Cmd_Alias_f);
}

void Cmd_ClearForTest(void)
{
	while (cmd_functions) {
		cmd_function_t *cmd = cmd_functions;
		cmd_functions = cmd->next;
		Z_Free(cmd->name);
		Z_Free(cmd);
	}
	while (cmd_alias) {
		cmdalias_t *a = cmd_alias;
		cmd_alias = a->next;
		Z_Free(a->value);
		Z_Free(a);
	}
	Cbuf_Init();
	cmd_wait = 0;
	alias_count = 0;
	cmd_argc = 0;
}
