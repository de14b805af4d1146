#include "audio/al_ext.h"

#include <cstdlib>
#include <cstring>

#include "audio/arch/posix_threads.h"

namespace {

constexpr size_t kGroupNameLength = 256;

struct extension_group {
	char name[kGroupNameLength + 1];
	extension_group *next;
};

extension_group *groups;
MutexID extensionMutex;

}  // namespace

ALboolean _alInitExtensions(void)
{
	if (!extensionMutex) {
		extensionMutex = Posix_CreateMutex();
	}
	return extensionMutex != nullptr;
}

void _alDestroyExtensions(void)
{
	Posix_DestroyMutex(extensionMutex);
	extensionMutex = nullptr;
}

ALboolean _alRegisterExtensionGroup(const char *name)
{
	if (!name) {
		return 0;
	}
	extension_group *group = static_cast<extension_group *>(calloc(1, sizeof(extension_group)));
	if (!group) {
		return 0;
	}
	strncpy(group->name, name, kGroupNameLength);
	group->next = groups;
	groups = group;
	return 1;
}

void _alDestroyExtensionGroups(void)
{
	while (groups) {
		extension_group *next = groups->next;
		free(groups);
		groups = next;
	}
}

void _alRegisterBuiltins(void)
{
	// The extension functions join here as they are built.
}

void _alGetExtensionStrings(char *buffer, size_t size)
{
	if (!buffer || size == 0) {
		return;
	}
	buffer[0] = '\0';
	size_t left = size;
	size_t used = 0;
	for (const extension_group *g = groups; g; g = g->next) {
		size_t len = strlen(g->name);
		if (len + 1 >= left) {
			break;
		}
		memcpy(buffer + used, g->name, len);
		buffer[used + len] = ' ';
		used += len + 1;
		buffer[used] = '\0';
		left -= len + 1;
	}
}

ALboolean alIsExtensionPresent(const ALchar *name)
{
	if (!name) {
		return AL_FALSE;
	}
	for (const extension_group *g = groups; g; g = g->next) {
		if (strncmp(g->name, name, kGroupNameLength) == 0) {
			return AL_TRUE;
		}
	}
	return AL_FALSE;
}

ALboolean alcIsExtensionPresent(ALCdevice *, const ALchar *name)
{
	return alIsExtensionPresent(name);
}

void *alGetProcAddress(const ALchar *)
{
	// No function is registered until the extension registry takes them.
	return nullptr;
}

ALboolean _alLoadDL(const char *)
{
	// Nothing can be loaded until the extension registry takes functions.
	return 0;
}
