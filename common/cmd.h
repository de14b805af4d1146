// The command buffer, the command tokenizer, registered console commands
// and aliases, and the dispatch of one command line.
#pragma once

#include "common/q_shared.h"

#define CMD_BUFFER_SIZE 8192      // bytes of pending command text
#define CMD_TOKENIZED_SIZE 1280   // token text plus one terminator per token
#define ALIAS_NAME_SIZE 32        // alias names are shorter than this
#define ALIAS_LOOP_COUNT 15       // alias expansions allowed in one execution pass

typedef enum {
	EXEC_NOW,     // run at once, ahead of everything buffered
	EXEC_INSERT,  // in front of the buffered text
	EXEC_APPEND   // after the buffered text
} execWhen_t;

// A console command handler reads its words through Cmd_Argc / Cmd_Argv.
typedef void (*cmdFunction_t)(void);

// The command buffer.
Q_EXPORT void Cbuf_Init(void);
Q_EXPORT void Cbuf_AddText(const char *text);
Q_EXPORT void Cbuf_InsertText(const char *text);
Q_EXPORT void Cbuf_ExecuteText(int execWhen, const char *text);
Q_EXPORT void Cbuf_Execute(int msec);
// Whether a line of `len` characters and its line break can be appended now.
bool Cbuf_HasRoomForLine(int len);

// The words of the line being run. They stay valid until the next line is
// tokenized, which any handler that runs text may cause.
Q_EXPORT void Cmd_TokenizeString(const char *text);
Q_EXPORT int Cmd_Argc(void);
Q_EXPORT const char *Cmd_Argv(int n);
Q_EXPORT void Cmd_ArgvBuffer(int n, char *buffer, int size);
Q_EXPORT const char *Cmd_Args(void);
Q_EXPORT void Cmd_ArgsBuffer(char *buffer, int size);

// Registered commands and aliases.
Q_EXPORT void Cmd_AddCommand(const char *name, cmdFunction_t function);
Q_EXPORT void Cmd_RemoveCommand(const char *name);
Q_EXPORT void Cmd_ExecuteString(const char *text);
Q_EXPORT const char *Cmd_CompleteCommand(const char *partial);
Q_EXPORT const char *Cmd_CompleteCommandByNumber(const char *partial, int n);
Q_EXPORT void Cmd_Alias(const char *name, const char *text);
Q_EXPORT void Cmd_WriteAliases(fileHandle_t f);
Q_EXPORT void Cmd_Init(void);

// Test seam: forgets every command and alias and empties the buffer, so a
// test can start from Cmd_Init as the engine does at start-up.
void Cmd_ClearForTest(void);

// ---------------------------------------------------------------------------
// Services of other subsystems that the dispatcher calls when a line names
// no command, alias or cvar. They belong to the client and the server, which
// define them; declared here so that the dispatcher needs neither's header.
// ---------------------------------------------------------------------------

// Offers the current line to the client-game module; non-zero when taken.
// Asked only while "cl_running" is non-zero.
int CL_GameCommand(void);
// Offers the current line to the game module; non-zero when taken.
// Asked only while "sv_running" is non-zero.
int SV_GameCommand(void);
// The last stop: sends the line to the server or says it is unknown.
void CL_ForwardCommandToServer(void);
