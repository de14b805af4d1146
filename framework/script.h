// The line-aware tokenizer of the framework, used by the inventory,
// key-binding and layout loaders and by the game modules. A read without
// crossline may not pass the end of the line: a missing token there is an
// error naming the line and the file. Errors are drop errors, so a broken
// data file ends the game, not the program.
#pragma once

#include "common/q_shared.h"
#include "common/str.h"
#include "framework/class.h"

#define SCRIPT_MAXTOKEN 256

typedef struct {
	int hasUngotToken;
	int offset;  // from the start of the text
	int lineNumber;
	char token[SCRIPT_MAXTOKEN];
} scriptmarker_t;

class Script : public mClass {
	CLASS_PROTOTYPE(Script);

public:
	int hasUngotToken;
	str filename;
	const char *readPosition;
	const char *endPosition;
	int lineNumber;
	char token[SCRIPT_MAXTOKEN];
	int ownsBuffer;
	const char *buffer;
	int length;

	Script();
	~Script() override;
	Script(const Script &) = delete;
	Script &operator=(const Script &) = delete;

	void LoadFile(const char *path);
	// The text needs no terminator and must outlive the reading.
	void Parse(const char *text, int textLength, const char *name);
	void Close(void);
	void Reset(void);

	const char *Filename(void) const { return filename.c_str(); }
	int GetLineNumber(void) const { return lineNumber; }
	const char *Token(void) const { return token; }

	void MarkPosition(scriptmarker_t *marker) const;
	void RestorePosition(const scriptmarker_t *marker);

	int TokenAvailable(int crossline);
	int CommentAvailable(int crossline) const;
	int AtString(int crossline);
	int AtComment(void) const;

	const char *GetToken(int crossline);
	const char *GetLine(int crossline);
	const char *GetRaw(void);
	const char *GetString(int crossline);
	const char *GetExpression(int crossline);
	int GetSpecific(const char *text);
	int GetInteger(int crossline);
	double GetDouble(int crossline);
	float GetFloat(int crossline);
	Vector GetVector(int crossline);
	void UnGetToken(void) { hasUngotToken = 1; }
	int LinesInFile(void);

	int SkipToEOL(void);
	void CheckOverflow(void) const;
	void SkipWhiteSpace(int crossline);
	void SkipNonToken(int crossline);

private:
	void CopyRestOfLine(void);
	const char *GetWord(int crossline, bool stopAtWhite);
};
