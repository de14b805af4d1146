/*
 * Cuts a text held in memory into words, quoted strings, expressions and whole lines, and keeps
 * the line number for its error messages. LoadFile copies a file and hands it to Parse, which sets
 * up the cursor that the queries and readers then move along. A reader first passes blanks, commas
 * and comments, then copies what it finds into the one token buffer, so the text behind a returned
 * pointer changes with the next read. Reading at the end of the text is a drop error, so loops ask
 * TokenAvailable first.
 */
#include "framework/script.h"

#include "common/files.h"
#include "common/memory.h"

ResponseDef<mClass> Script::Responses[] = {
	{nullptr, nullptr},
};

CLASS_DECLARATION(Script, "Script", "Class", nullptr)

// Control bytes, blanks and, compared as signed characters, every byte
// from 0x80 up count as white space.
static bool IsWhite(char c)
{
	return (signed char)c < '!';
}

// The byte a backslash gives to the one after it.
static char Escaped(char c)
{
	// Only n and r are special: \t gives a plain t, and \" a quote that does not end the string.
	return c == 'n' || c == 'r' ? '\n' : c;
}

Script::Script()
    : hasUngotToken(0), readPosition(nullptr), endPosition(nullptr), lineNumber(0), token{}, ownsBuffer(0),
      buffer(nullptr), length(0)
{
}

Script::~Script()
{
	Close();
}

/*
==============================================================================
Loading
==============================================================================
*/

void Script::LoadFile(const char *path)
{
	Close();
	void *data = nullptr;
	const int len = FS_ReadFile(path, &data);
	if (len < 0 || !data) {
		error("LoadFile", "Couldn't load %s\n", path);
	}
	// An empty file leaves the copy null; Parse then sets a length of 0 and the cursor is at the
	// end from the start.
	char *copy = len > 0 ? (char *)Z_Malloc(len) : nullptr;
	if (copy) {
		memcpy(copy, data, (size_t)len);
	}
	FS_FreeFile(data);
	Parse(copy, len, path);
	// Set only after Parse, whose Close clears the flag; set before, the copy would never be
	// freed.
	ownsBuffer = 1;
}

void Script::Parse(const char *text, int textLength, const char *name)
{
	Close();
	buffer = text;
	// Needs the new buffer in place, since Reset puts the cursor at its start.
	Reset();
	length = text ? textLength : 0;
	endPosition = buffer + length;
	filename = name ? name : "";
}

void Script::Close(void)
{
	// Text given straight to Parse still belongs to the caller; only LoadFile's copy is freed
	// here.
	if (ownsBuffer && buffer) {
		Z_Free(const_cast<char *>(buffer));
	}
	buffer = nullptr;
	readPosition = nullptr;
	endPosition = nullptr;
	lineNumber = 0;
	ownsBuffer = 0;
	hasUngotToken = 0;
	memset(token, 0, sizeof(token));
}

void Script::Reset(void)
{
	lineNumber = 1;
	hasUngotToken = 0;
	readPosition = buffer;
}

void Script::MarkPosition(scriptmarker_t *marker) const
{
	marker->hasUngotToken = hasUngotToken;
	// An offset rather than a pointer, so the marker does not depend on where the text lies in
	// memory.
	marker->offset = (int)(readPosition - buffer);
	marker->lineNumber = lineNumber;
	memcpy(marker->token, token, sizeof(marker->token));
}

void Script::RestorePosition(const scriptmarker_t *marker)
{
	hasUngotToken = marker->hasUngotToken;
	int offset = marker->offset;
	// A marker may come from a longer text: the offset is held within 0 and length, and the token
	// is ended by force below.
	if (offset > length) {
		offset = length;
	}
	if (offset < 0) {
		offset = 0;
	}
	readPosition = buffer + offset;
	lineNumber = marker->lineNumber;
	memcpy(token, marker->token, sizeof(token));
	token[sizeof(token) - 1] = 0;
}

/*
==============================================================================
Skipping
==============================================================================
*/

void Script::CheckOverflow(void) const
{
	if (readPosition >= endPosition) {
		Com_Error(ERR_DROP, "End of token file reached prematurely reading %s\n", filename.c_str());
	}
}

void Script::SkipWhiteSpace(int crossline)
{
	// The end is checked before each byte is looked at, so on return the cursor stands on a
	// readable byte, which the callers use without a check of their own.
	for (;;) {
		CheckOverflow();
		const char c = *readPosition;
		if (!IsWhite(c) && c != ',') {
			return;
		}
		if (c == '\n') {
			if (!crossline) {
				Com_Error(ERR_DROP, "Line %i is incomplete in file %s\n", lineNumber, filename.c_str());
			}
			lineNumber++;
		}
		readPosition++;
	}
}

int Script::AtComment(void) const
{
	if (readPosition >= endPosition) {
		return 0;
	}
	if (*readPosition == ';') {
		return 1;
	}
	// The text may have no terminator, so the second slash is looked for only inside it. A single
	// slash is an ordinary character.
	return *readPosition == '/' && readPosition + 1 < endPosition && readPosition[1] == '/';
}

int Script::SkipToEOL(void)
{
	while (readPosition < endPosition) {
		if (*readPosition == '\n') {
			// The cursor stays on the newline, so that the caller's white space loop counts the
			// line or refuses to cross it.
			return 0;
		}
		readPosition++;
	}
	return 1;
}

void Script::SkipNonToken(int crossline)
{
	SkipWhiteSpace(crossline);
	while (AtComment()) {
		SkipToEOL();
		SkipWhiteSpace(crossline);
	}
}

/*
==============================================================================
Queries
==============================================================================
*/

int Script::TokenAvailable(int crossline)
{
	// Moves the cursor over blanks and comments even when it finds nothing. Without crossline it
	// stops before the newline, leaving the line number right for a later call that may cross.
	for (;;) {
		if (readPosition >= endPosition) {
			return 0;
		}
		const char c = *readPosition;
		if (IsWhite(c)) {
			if (c == '\n') {
				if (!crossline) {
					return 0;
				}
				lineNumber++;
			}
			readPosition++;
			continue;
		}
		if (AtComment()) {
			if (SkipToEOL()) {
				return 0;
			}
			continue;
		}
		return 1;
	}
}

// Answers 1 for anything that is not white space, a token as well as a comment, and leaves the
// cursor where it is.
int Script::CommentAvailable(int crossline) const
{
	for (const char *p = readPosition; p < endPosition; p++) {
		if (!IsWhite(*p)) {
			return 1;
		}
		if (*p == '\n' && !crossline) {
			return 0;
		}
	}
	return 0;
}

int Script::AtString(int crossline)
{
	SkipNonToken(crossline);
	return *readPosition == '"';
}

/*
==============================================================================
Reading
==============================================================================
*/

// A quoted string, or the characters up to a comma or a comment (and, with
// stopAtWhite, white space), escapes resolved.
const char *Script::GetWord(int crossline, bool stopAtWhite)
{
	if (hasUngotToken) {
		hasUngotToken = 0;
		return token;
	}
	SkipNonToken(crossline);
	if (*readPosition == '"') {
		return GetString(crossline);
	}
	int len = 0;
	while (readPosition < endPosition) {
		char c = *readPosition;
		// Tested inside a word too: a;b gives a, and x//y gives x.
		if ((stopAtWhite && IsWhite(c)) || c == ',' || AtComment()) {
			break;
		}
		if (c == '\\' && readPosition < endPosition - 1) {
			// The escaped byte skips the test above, so a\,b is one word, a,b. A backslash that is
			// the last byte of the text stands for itself.
			c = Escaped(*++readPosition);
		}
		// Room is kept for the closing zero: 255 characters fit, the next is an error.
		if (len == SCRIPT_MAXTOKEN - 1) {
			Com_Error(ERR_DROP, "Token too large on line %i in file %s\n", lineNumber, filename.c_str());
		}
		token[len++] = c;
		readPosition++;
	}
	token[len] = 0;
	return token;
}

const char *Script::GetToken(int crossline)
{
	return GetWord(crossline, true);
}

const char *Script::GetString(int crossline)
{
	if (hasUngotToken) {
		hasUngotToken = 0;
		return token;
	}
	SkipNonToken(crossline);
	if (*readPosition != '"') {
		Com_Error(ERR_DROP, "Expecting string on line %i in file %s\n", lineNumber, filename.c_str());
	}
	const int startLine = lineNumber;
	readPosition++;
	int len = 0;
	for (;;) {
		if (readPosition >= endPosition) {
			Com_Error(ERR_DROP, "End of token file reached prematurely while reading string on\nline %d in file %s\n",
			          startLine, filename.c_str());
		}
		char c = *readPosition;
		if (c == '"') {
			readPosition++;
			break;
		}
		if (c == '\n') {
			Com_Error(ERR_DROP, "Line %i is incomplete while reading string in file %s\n", lineNumber,
			          filename.c_str());
		}
		if (c == '\\' && readPosition < endPosition - 1) {
			c = Escaped(*++readPosition);
		}
		if (len == SCRIPT_MAXTOKEN - 1) {
			Com_Error(ERR_DROP, "String too large on line %i in file %s\n", lineNumber, filename.c_str());
		}
		token[len++] = c;
		readPosition++;
	}
	token[len] = 0;
	return token;
}

// Blanks stay inside: "a b, c" gives "a b", then "c". A newline does not end it either.
const char *Script::GetExpression(int crossline)
{
	return GetWord(crossline, false);
}

// The rest of the line, comments included, without its newline; one byte
// less than a token may hold.
void Script::CopyRestOfLine(void)
{
	int len = 0;
	while (readPosition < endPosition && *readPosition != '\n') {
		if (len == SCRIPT_MAXTOKEN - 2) {
			Com_Error(ERR_DROP, "Token too large on line %i in file %s\n", lineNumber, filename.c_str());
		}
		token[len++] = *readPosition++;
	}
	token[len] = 0;
}

// Blank and comment lines before the text are passed over, but a comment behind it stays in the
// result. After UnGetToken it returns just that token, not a line.
const char *Script::GetLine(int crossline)
{
	if (hasUngotToken) {
		hasUngotToken = 0;
		return token;
	}
	SkipNonToken(crossline);
	CopyRestOfLine();
	return token;
}

// Unlike GetLine it does not pass over comments, so a comment line is returned as text.
const char *Script::GetRaw(void)
{
	token[0] = 0;
	SkipWhiteSpace(1);
	CopyRestOfLine();
	return token;
}

// The match is consumed, so the next read gives what follows it. Without a match the cursor has
// run on to the end.
int Script::GetSpecific(const char *text)
{
	while (TokenAvailable(1)) {
		if (!strcmp(GetToken(1), text)) {
			return 1;
		}
	}
	return 0;
}

int Script::GetInteger(int crossline)
{
	// Digits are read up to the first other character: 12abc gives 12, and a word without a
	// leading number gives 0, not an error.
	return (int)strtol(GetToken(crossline), nullptr, 10);
}

double Script::GetDouble(int crossline)
{
	return strtod(GetToken(crossline), nullptr);
}

float Script::GetFloat(int crossline)
{
	return (float)GetDouble(crossline);
}

Vector Script::GetVector(int crossline)
{
	// Read in separate statements because C++ leaves the order of evaluating call arguments open.
	// The commas of 1,2,3 are skipped like blanks.
	const float x = GetFloat(crossline);
	const float y = GetFloat(crossline);
	const float z = GetFloat(crossline);
	return Vector(x, y, z);
}

// Counts lines that hold more than blanks and comments: "a", an empty line, "// b" and "c d" make
// 2. It reads the text through the shared cursor and token, so both are saved first and put back
// afterwards.
int Script::LinesInFile(void)
{
	const int savedUngot = hasUngotToken;
	const char *savedPosition = readPosition;
	const int savedLine = lineNumber;
	char savedToken[SCRIPT_MAXTOKEN];
	memcpy(savedToken, token, sizeof(token));

	Reset();
	int count = 0;
	while (TokenAvailable(1)) {
		GetLine(1);
		count++;
	}

	hasUngotToken = savedUngot;
	readPosition = savedPosition;
	lineNumber = savedLine;
	memcpy(token, savedToken, sizeof(token));
	return count;
}
