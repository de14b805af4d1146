// Start-up pieces of the Unix layer that only main() uses.
#pragma once

extern int sdl_flags;
extern int stdin_active;

void Sys_InitSignals(void);
// Ends the process when a termination signal arrived; called between frames.
void Sys_CheckTermination(void);
void Sys_RegisterStdOptions(void);
void Sys_MakeStdinNonBlocking(void);
void Sys_CreateConsoleCvars(void);
