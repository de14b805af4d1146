// Extension groups (the names alGetString(AL_EXTENSIONS) lists) and the
// registry's start and stop.
#pragma once

#include <cstddef>

#include "audio/al_public.h"

ALboolean _alInitExtensions(void);
void _alDestroyExtensions(void);
ALboolean _alRegisterExtensionGroup(const char *name);
void _alDestroyExtensionGroups(void);
// Registers the library's own extension functions.
void _alRegisterBuiltins(void);
// Writes the group names, newest first, each followed by one blank.
void _alGetExtensionStrings(char *buffer, size_t size);
// Loads an extension library named by the configuration: 1 on success.
ALboolean _alLoadDL(const char *path);
