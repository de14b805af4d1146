// The tokenizer of model definition files and sound-info files: whole-file
// text, four kinds of comment, "$define" macros that also hold in the files
// that include the defining one, and "$include" of other files.
#pragma once

#include "common/q_shared.h"

#define TIKI_MAXTOKEN 256
#define TIKI_MAXMACROS 48
// Nesting beyond this is refused, so a file that includes itself ends.
#define TIKI_MAXINCLUDES 16

class TikiScript {
public:
	TikiScript();
	~TikiScript();
	TikiScript(const TikiScript &) = delete;
	TikiScript &operator=(const TikiScript &) = delete;

	qboolean LoadFile(const char *name, int quiet);
	void Parse(char *text, int length, const char *name);
	void Close();
	void Reset();

	qboolean TokenAvailable(qboolean crossline);
	const char *GetToken(qboolean crossline);
	const char *GetString(qboolean crossline);
	const char *GetLine(qboolean crossline);
	const char *GetRaw();
	qboolean GetSpecific(const char *word);
	int GetInteger(qboolean crossline);
	double GetDouble(qboolean crossline);
	float GetFloat(qboolean crossline);
	void GetVector(qboolean crossline, float *out);
	qboolean AtString(qboolean crossline);
	void UnGetToken();
	qboolean CommentAvailable(qboolean crossline);
	qboolean SkipToEOL();
	int LinesInFile();

	const char *Filename() const { return filename; }
	int GetLineNumber() const { return line; }
	const char *Token() const;
	qboolean Completed() const { return cur >= end; }

private:
	struct macro_t {
		char name[TIKI_MAXTOKEN];
		char value[TIKI_MAXTOKEN];
	};

	int error;
	int tokenReady;
	TikiScript *include;
	TikiScript *parent;
	char filename[256];
	char *cur;
	char *end;
	macro_t macros[TIKI_MAXMACROS];
	int numMacros;
	int line;
	char token[TIKI_MAXTOKEN];
	int ownsBuffer;
	char *buffer;
	int length;

	void Uninclude();
	bool AtComment() const;
	void SkipComment();
	void SkipToToken(qboolean crossline, bool *opened);
	enum commandResult_t { CMD_NONE, CMD_DONE, CMD_INCLUDED };
	commandResult_t RunCommand();
	void ReadCommandWord(char **p, char *out) const;
	void Define(const char *name, const char *value);
	bool AddMacro(const char *name, const char *value);
	void Include(const char *name);
	int IncludeDepth() const;
	const char *ReadToken();
	const char *ReadString();
	const char *CopyLine();
	void ExpandMacros(int firstDollar, int lastDollar);
	char Escape(char **p) const;
	bool EnterInclude(qboolean crossline, const char **out, const char *(TikiScript::*read)(qboolean));
};
