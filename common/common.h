// Printing, errors and the engine-wide services of the common layer.
#pragma once

#include "common/q_shared.h"

// What a recoverable Com_Error throws once it has printed. The frame loop
// catches it; tests catch it to check drop errors. Deliberately not derived
// from std::exception so that no generic handler swallows it.
struct comError_t {
	int level;
};

extern char com_errorMessage[4096];

// Test seam: when set, every Com_Printf text is also handed here.
typedef void (*comPrintHook_t)(const char *text);
void Com_SetPrintHook(comPrintHook_t hook);

// Lowest-level output of the platform layer.
Q_EXPORT void Sys_Print(const char *text);
Q_EXPORT [[noreturn]] void Sys_Error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
