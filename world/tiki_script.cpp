/*
 * Cuts script text into tokens with one cursor, cur, that walks a buffer up to end. An open
 * include is a child TikiScript, and reads drain it before its parent goes on. The token, string
 * and line reads enter through EnterInclude, which tries the child, then a token put back, then
 * lets SkipToToken pass blanks, comments and commands; after that the text is copied into token.
 * What a read returns points into that buffer, so it must be used or copied before the next call
 * on the script. LoadFile or Parse supplies the text and must come first.
 */
#include "world/tiki_script.h"

#include "common/common.h"
#include "common/files.h"
#include "common/memory.h"

// Every byte of 32 or below, read as a signed character, separates tokens:
// control characters, the blank and everything from 128 up.
static inline bool IsBlank(char c)
{
	return (signed char)c <= 32;
}

// cur and end are both NULL, so a new script counts as completed. The macros array is left unset,
// as numMacros bounds its use.
TikiScript::TikiScript()
    : error(0), tokenReady(0), include(NULL), parent(NULL), cur(NULL), end(NULL), numMacros(0), line(0),
      ownsBuffer(0), buffer(NULL), length(0)
{
	filename[0] = 0;
	token[0] = 0;
}

TikiScript::~TikiScript()
{
	Close();
}

// On failure the script stays closed, though filename already holds the new name. quiet keeps the
// message back.
qboolean TikiScript::LoadFile(const char *name, int quiet)
{
	Close();
	Q_strncpyz(filename, name, sizeof(filename));
	void *data = NULL;
	const int len = FS_ReadFileEx(name, &data, quiet ? qtrue : qfalse);
	if (len < 0 || !data) {
		if (!quiet) {
			Com_DPrintf("Tiki:LoadFile Couldn't load %s\n", name);
		}
		return qfalse;
	}
	// The text is copied so that the file system's buffer can be released at once and Close can
	// free ours with Z_Free.
	char *text = (char *)Z_Malloc(len + 1);
	memcpy(text, data, len);
	FS_FreeFile(data);
	Parse(text, len, name);
	// Set after Parse, whose call to Close clears the flag. Set earlier, it would be lost and the
	// buffer would not be freed.
	ownsBuffer = 1;
	return error ? qfalse : qtrue;
}

// Scans text in place. The caller keeps ownership and must leave it allocated while the script is
// in use, since ownsBuffer stays 0 and Close will not free it.
void TikiScript::Parse(char *text, int textLength, const char *name)
{
	Close();
	buffer = text;
	length = textLength;
	Reset();
	end = buffer + length;
	Q_strncpyz(filename, name, sizeof(filename));
}

// parent is kept on purpose of order: Include sets it before LoadFile comes through here.
void TikiScript::Close()
{
	Uninclude();
	if (ownsBuffer && buffer) {
		Z_Free(buffer);
	}
	buffer = NULL;
	cur = NULL;
	end = NULL;
	line = 0;
	error = 0;
	ownsBuffer = 0;
	tokenReady = 0;
	numMacros = 0;
	token[0] = 0;
}

// Starts the same text again; macros gathered so far are forgotten.
void TikiScript::Reset()
{
	Uninclude();
	numMacros = 0;
	error = 0;
	line = 1;
	tokenReady = 0;
	cur = buffer;
}

void TikiScript::Uninclude()
{
	if (include) {
		delete include;
		include = NULL;
	}
}

// The latest token lies in the deepest open include, reached by going down the chain.
const char *TikiScript::Token() const
{
	return include ? include->Token() : token;
}

// ---------------------------------------------------------------------------
// Comments and commands

bool TikiScript::AtComment() const
{
	if (cur >= end) {
		return false;
	}
	if (*cur == ';' || *cur == '#') {
		return true;
	}
	// The second character must lie inside the buffer, so a lone '/' at the very end is ordinary
	// text.
	return *cur == '/' && cur + 1 < end && (cur[1] == '/' || cur[1] == '*');
}

// Leaves the scan on the line end that closes the comment's line.
void TikiScript::SkipComment()
{
	if (cur[0] == '/' && cur[1] == '*') {
		cur += 2;
		while (cur < end && !(cur[0] == '*' && cur + 1 < end && cur[1] == '/')) {
			if (*cur == '\n') {
				line++;
			}
			cur++;
		}
		cur = cur < end ? cur + 2 : end;
	}
	while (cur < end && *cur != '\n') {
		cur++;
	}
}

// One word of a command line, at most 255 characters; missing words are empty.
void TikiScript::ReadCommandWord(char **p, char *out) const
{
	char *s = *p;
	// Stopping at the newline keeps a missing word from being taken from the next line.
	while (s < end && *s != '\n' && IsBlank(*s)) {
		s++;
	}
	int n = 0;
	while (s < end && !IsBlank(*s)) {
		// Characters past the limit are consumed but dropped, so they do not turn up as the next
		// word.
		if (n < TIKI_MAXTOKEN - 1) {
			out[n++] = *s;
		}
		s++;
	}
	out[n] = 0;
	*p = s;
}

bool TikiScript::AddMacro(const char *name, const char *value)
{
	for (int i = 0; i < numMacros; i++) {
		if (!Q_stricmp(macros[i].name, name)) {
			return false;  // the first definition holds
		}
	}
	if (numMacros >= TIKI_MAXMACROS) {
		Com_DPrintf("Too many %cdefine in file %s\n", '$', filename);
		return false;
	}
	Q_strncpyz(macros[numMacros].name, name, TIKI_MAXTOKEN);
	Q_strncpyz(macros[numMacros].value, value, TIKI_MAXTOKEN);
	numMacros++;
	return true;
}

// A macro defined in an included file also holds in the files above it.
void TikiScript::Define(const char *name, const char *value)
{
	// Nothing goes up the chain if the name is empty, already known here or finds no room here.
	if (!name[0] || !AddMacro(name, value)) {
		return;
	}
	for (TikiScript *s = parent; s; s = s->parent) {
		s->AddMacro(name, value);
	}
}

int TikiScript::IncludeDepth() const
{
	int depth = 0;
	for (const TikiScript *s = this; s->parent; s = s->parent) {
		depth++;
	}
	return depth;
}

// LoadFile must run before the macros are copied, because it closes the child and empties its
// table. A file that cannot be loaded leaves a completed child, which a later read with crossline
// removes.
void TikiScript::Include(const char *name)
{
	Uninclude();
	include = new TikiScript;
	include->parent = this;
	include->LoadFile(name, 0);
	for (int i = 0; i < numMacros; i++) {
		include->AddMacro(macros[i].name, macros[i].value);
	}
	// Passes leading blanks and comments, so a child that holds nothing else is completed at once.
	include->TokenAvailable(qtrue);
}

// An unknown word consumes nothing: "$path$/x" gives CMD_NONE and is then read as a token with a
// macro in it.
TikiScript::commandResult_t TikiScript::RunCommand()
{
	char *p = cur + 1;
	char word[TIKI_MAXTOKEN];
	ReadCommandWord(&p, word);
	if (!Q_stricmp(word, "define")) {
		char name[TIKI_MAXTOKEN], value[TIKI_MAXTOKEN];
		ReadCommandWord(&p, name);
		ReadCommandWord(&p, value);
		cur = p;
		Define(name, value);
		while (cur < end && *cur != '\n') {
			cur++;
		}
		return CMD_DONE;
	}
	if (!Q_stricmp(word, "include")) {
		char name[TIKI_MAXTOKEN];
		ReadCommandWord(&p, name);
		cur = p;
		while (cur < end && *cur != '\n') {
			cur++;
		}
		// Taken now so that this script already stands at its next text, or is completed, when the
		// child ends.
		while (cur < end && IsBlank(*cur)) {
			if (*cur == '\n') {
				line++;
			}
			cur++;
		}
		// Without a bound a file that includes itself would nest for ever.
		if (IncludeDepth() >= TIKI_MAXINCLUDES) {
			Com_DPrintf("Too many nested %cinclude in file %s, skipping %s\n", '$', filename, name);
			return CMD_DONE;
		}
		Include(name);
		return CMD_INCLUDED;
	}
	return CMD_NONE;
}

// Moves to the next token over white space, comments and commands. Sets
// *opened when a command opened an include, which then supplies the token.
void TikiScript::SkipToToken(qboolean crossline, bool *opened)
{
	for (;;) {
		while (cur < end && IsBlank(*cur)) {
			if (*cur == '\n') {
				if (!crossline) {
					Com_DPrintf("Line %i is incomplete in file %s\n", line, filename);
					cur++;
					return;
				}
				line++;
			}
			cur++;
		}
		if (cur >= end) {
			error = 1;
			Com_DPrintf("End of token file reached prematurely reading %s\n", filename);
			return;
		}
		if (AtComment()) {
			SkipComment();
			continue;
		}
		// "$$" is no command but an escaped dollar sign, left for ExpandMacros.
		if (*cur == '$' && cur + 1 < end && cur[1] != '$') {
			const commandResult_t r = RunCommand();
			if (r == CMD_DONE && !error) {
				continue;
			}
			if (r == CMD_INCLUDED) {
				*opened = true;
			}
		}
		return;
	}
}

// The steps every read shares: the open include first, a token put back,
// then the skip. True when *out already holds the answer.
bool TikiScript::EnterInclude(qboolean crossline, const char **out, const char *(TikiScript::*read)(qboolean))
{
	for (;;) {
		if (include) {
			const char *t = (include->*read)(crossline);
			// The child's text is returned while the child is still open, since t points into its
			// buffer. It is deleted on a later call, once it is completed and yields an empty
			// token.
			if (t[0] || !crossline || !include->Completed()) {
				*out = t;
				return true;
			}
			Uninclude();
		}
		if (tokenReady) {
			tokenReady = 0;
			*out = token;
			return true;
		}
		bool opened = false;
		SkipToToken(crossline, &opened);
		if (opened) {
			continue;
		}
		if (error) {
			token[0] = 0;
			*out = token;
			return true;
		}
		return false;
	}
}

// ---------------------------------------------------------------------------
// Reading

char TikiScript::Escape(char **p) const
{
	// A backslash makes a quote, a blank or a '$' plain text. The caller must have checked that a
	// character follows it.
	const char c = **p;
	(*p)++;
	return (c == 'n' || c == 'r') ? '\n' : c;
}

// Replaces the name between the first and last dollar sign, or from a single one to the token's
// end. With foo defined as bar, "x$foo$y" has its dollars at 1 and 5 and becomes "xbary". An
// unknown name leaves the token as it is, and an inserted value is not expanded again.
void TikiScript::ExpandMacros(int firstDollar, int lastDollar)
{
	char result[TIKI_MAXTOKEN];
	const int len = (int)strlen(token);
	if (lastDollar == firstDollar + 1) {
		// "$$" stands for one dollar sign.
		snprintf(result, sizeof(result), "%.*s$%s", firstDollar, token, token + lastDollar + 1);
		Q_strncpyz(token, result, sizeof(token));
		return;
	}
	const int nameEnd = lastDollar > firstDollar ? lastDollar : len;
	char name[TIKI_MAXTOKEN];
	// The size includes the terminator: for dollars at 1 and 5 it is 4, which copies the three
	// letters between them.
	Q_strncpyz(name, token + firstDollar + 1, nameEnd - firstDollar);
	for (int i = 0; i < numMacros; i++) {
		if (!Q_stricmp(macros[i].name, name)) {
			const char *after = lastDollar > firstDollar ? token + lastDollar + 1 : "";
			// The expansion may outgrow the token buffer: it is cut there.
			snprintf(result, sizeof(result), "%.*s%s%s", firstDollar, token, macros[i].value, after);
			Q_strncpyz(token, result, sizeof(token));
			return;
		}
	}
}

const char *TikiScript::ReadToken()
{
	int n = 0;
	int firstDollar = -1;
	int lastDollar = -1;
	// A comment start ends a token without a blank before it: "abc;def" gives "abc".
	while (cur < end && !IsBlank(*cur) && !AtComment()) {
		// What does not fit stays unread and begins the next token.
		if (n >= TIKI_MAXTOKEN - 1) {
			Com_DPrintf("Token too large on line %i in file %s\n", line, filename);
			break;
		}
		char c = *cur++;
		if (c == '\\' && cur < end) {
			c = Escape(&cur);
		} else if (c == '$') {
			if (firstDollar < 0) {
				firstDollar = n;
			}
			lastDollar = n;
		}
		token[n++] = c;
	}
	token[n] = 0;
	if (firstDollar >= 0) {
		ExpandMacros(firstDollar, lastDollar);
	}
	return token;
}

// At the opening quote.
const char *TikiScript::ReadString()
{
	// Comment signs and dollars are plain text between quotes, so no macro is expanded here. When
	// the closing quote is missing, what was read up to the newline, the end or the size limit is
	// returned.
	const int startLine = line;
	int n = 0;
	cur++;
	for (;;) {
		if (cur >= end) {
			Com_DPrintf("End of token file reached prematurely while reading string on\nline %d in file %s\n",
			            startLine, filename);
			break;
		}
		char c = *cur;
		if (c == '"') {
			cur++;
			break;
		}
		if (c == '\n') {
			Com_DPrintf("Line %i is incomplete while reading string in file %s\n", line, filename);
			break;
		}
		if (n >= TIKI_MAXTOKEN - 1) {
			Com_DPrintf("String too large on line %i in file %s\n", line, filename);
			break;
		}
		cur++;
		if (c == '\\' && cur < end) {
			c = Escape(&cur);
		}
		token[n++] = c;
	}
	token[n] = 0;
	return token;
}

// The rest of the line; one that does not fit leaves the buffer as it was.
const char *TikiScript::CopyLine()
{
	char *start = cur;
	while (cur < end && *cur != '\n') {
		cur++;
	}
	const int n = (int)(cur - start);
	// cur already stands at the line's end, so a line that is too long is passed over all the
	// same.
	if (n > TIKI_MAXTOKEN - 2) {
		Com_DPrintf("Token too large on line %i in file %s\n", line, filename);
		return token;
	}
	memcpy(token, start, n);
	token[n] = 0;
	return token;
}

// Passes blanks and comments but consumes no token and reports nothing at the end. A '$' command
// counts as something available, since it is not run here.
qboolean TikiScript::TokenAvailable(qboolean crossline)
{
	if (include) {
		const qboolean r = include->TokenAvailable(crossline);
		if (r || !crossline || !include->Completed()) {
			return r;
		}
		Uninclude();
	}
	if (tokenReady) {
		return qtrue;
	}
	if (cur >= end) {
		return qfalse;
	}
	for (;;) {
		while (cur < end && IsBlank(*cur)) {
			if (*cur == '\n') {
				if (!crossline) {
					return qfalse;
				}
				line++;
			}
			cur++;
		}
		if (cur >= end) {
			return qfalse;
		}
		if (!AtComment()) {
			return qtrue;
		}
		SkipComment();
		if (cur >= end) {
			return qfalse;
		}
	}
}

const char *TikiScript::GetToken(qboolean crossline)
{
	const char *out;
	if (EnterInclude(crossline, &out, &TikiScript::GetToken)) {
		return out;
	}
	if (cur < end && *cur == '"') {
		return ReadString();
	}
	return ReadToken();
}

const char *TikiScript::GetString(qboolean crossline)
{
	const char *out;
	if (EnterInclude(crossline, &out, &TikiScript::GetString)) {
		return out;
	}
	if (cur >= end || *cur != '"') {
		Com_DPrintf("Expecting string on line %i in file %s\n", line, filename);
		return token;
	}
	return ReadString();
}

const char *TikiScript::GetLine(qboolean crossline)
{
	const char *out;
	if (EnterInclude(crossline, &out, &TikiScript::GetLine)) {
		return out;
	}
	return CopyLine();
}

const char *TikiScript::GetRaw()
{
	if (include) {
		const char *t = include->GetRaw();
		if (t[0] || !include->Completed()) {
			return t;
		}
		Uninclude();
	}
	// CopyLine leaves token alone when a line does not fit; clearing it first makes that an empty
	// answer. Comments and commands are not skipped here and come back as text.
	token[0] = 0;
	while (cur < end && IsBlank(*cur)) {
		if (*cur == '\n') {
			line++;
		}
		cur++;
	}
	return CopyLine();
}

// Case matters here, unlike in macro names. The word itself is consumed.
qboolean TikiScript::GetSpecific(const char *word)
{
	while (TokenAvailable(qtrue)) {
		if (!strcmp(GetToken(qtrue), word)) {
			return qtrue;
		}
	}
	return qfalse;
}

int TikiScript::GetInteger(qboolean crossline)
{
	// Text that is no number gives 0, and "12abc" gives 12.
	return (int)strtol(GetToken(crossline), NULL, 10);
}

double TikiScript::GetDouble(qboolean crossline)
{
	return strtod(GetToken(crossline), NULL);
}

float TikiScript::GetFloat(qboolean crossline)
{
	return (float)GetDouble(crossline);
}

void TikiScript::GetVector(qboolean crossline, float *out)
{
	for (int i = 0; i < 3; i++) {
		out[i] = GetFloat(crossline);
	}
}

// Looking ahead may run commands and open an include, but the string itself is not consumed.
qboolean TikiScript::AtString(qboolean crossline)
{
	if (include) {
		const qboolean r = include->AtString(crossline);
		if (r || !crossline || !include->Completed()) {
			return r;
		}
		Uninclude();
	}
	if (tokenReady) {
		return qfalse;
	}
	bool opened = false;
	SkipToToken(crossline, &opened);
	if (opened) {
		return AtString(crossline);
	}
	return (!error && cur < end && *cur == '"') ? qtrue : qfalse;
}

// Marks the token in the deepest include, whose buffer was filled last. There is room for one: a
// second call gives back nothing more.
void TikiScript::UnGetToken()
{
	TikiScript *s = this;
	while (s->include) {
		s = s->include;
	}
	s->tokenReady = 1;
}

qboolean TikiScript::CommentAvailable(qboolean crossline)
{
	if (include && !include->Completed()) {
		return include->CommentAvailable(crossline);
	}
	// Looks ahead on a pointer of its own, so cur and line stay put. Whatever is not blank counts,
	// comment or not.
	for (const char *p = cur; p < end; p++) {
		if (*p == '\n' && !crossline) {
			return qfalse;
		}
		if (!IsBlank(*p)) {
			return qtrue;
		}
	}
	return qfalse;
}

qboolean TikiScript::SkipToEOL()
{
	// A word put back lies on the line being skipped: it goes with it, or
	// the next read would hand it out again.
	for (TikiScript *s = this; s; s = s->include) {
		s->tokenReady = 0;
	}
	if (include && !include->Completed()) {
		return include->SkipToEOL();
	}
	while (cur < end && *cur != '\n') {
		cur++;
	}
	return cur >= end ? qtrue : qfalse;
}

int TikiScript::LinesInFile()
{
	char *const saveCur = cur;
	const int saveLine = line;
	const int saveReady = tokenReady;
	const int saveError = error;
	// Detaching the open include keeps the count from reading or deleting it. One opened during
	// the count is dropped before this one is put back.
	TikiScript *const saveInclude = include;
	char saveToken[TIKI_MAXTOKEN];
	memcpy(saveToken, token, sizeof(token));

	include = NULL;
	cur = buffer;
	line = 1;
	tokenReady = 0;
	error = 0;
	int count = 0;
	while (!error && TokenAvailable(qtrue)) {
		GetLine(qtrue);
		count++;
	}
	Uninclude();

	include = saveInclude;
	cur = saveCur;
	line = saveLine;
	tokenReady = saveReady;
	error = saveError;
	memcpy(token, saveToken, sizeof(token));
	return count;
}
