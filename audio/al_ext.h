// Extension groups (the names alGetString(AL_EXTENSIONS) lists) and the
// registry's start and stop.
#pragma once

#include <cstddef>

#include "audio/al_public.h"

ALboolean _alInitExtensions(void);
void _alDestroyExtensions(void);
ALboolean _alRegisterExtensionGroup(const char *name);
void _alDestroyExtensionGroups(void);
// Adds a function under its name (the first registration keeps a name): 0
// for a null name or function or a failed allocation.
ALboolean _alRegisterExtension(const char *name, void *addr);
// The library's own extension functions, ending with a null pair.
const struct alExtension_entry *_alBuiltinExtensions(void);
// Registers the library's own extension functions.
void _alRegisterBuiltins(void);
// Writes the group names, newest first, each followed by one blank.
void _alGetExtensionStrings(char *buffer, size_t size);
// Makes alGetString(AL_EXTENSIONS) answer the groups registered at start-up
// (built once), or nothing once the library is down.
void _alPublishExtensionString(ALboolean up);
// Loads an extension library named by the configuration: 1 on success.
ALboolean _alLoadDL(const char *path);

extern "C" {
// Writes "BremTest" to the error stream.
void alBremTest(void);
}
