/*
 * Keeps two registries: a linked list of group names, walked by the presence query and the
 * extension string, and a binary tree from function names to addresses, searched by
 * alGetProcAddress. The library's own functions and those of loaded libraries enter the tree
 * through the same call, under one mutex. Shutting down drops the tree and the mutex before the
 * loaded libraries' finalizers run. Apart from these, a time filter can be put into the current
 * context's filter table.
 */
#include "audio/al_ext.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/alc/alc_context.h"
#include "audio/alext_public.h"
#include "audio/alut/alut_adpcm.h"
#include "audio/alut/alut_mp3.h"
#include "audio/arch/posix_threads.h"
#include "audio/extensions/al_ext_brem.h"
#include "audio/extensions/al_ext_capture.h"

namespace {

constexpr size_t kGroupNameLength = 256;

struct extension_group {
	char name[kGroupNameLength + 1];
	extension_group *next;
};

// Names are stored and compared up to this length, so two longer names that agree in their first
// 240 characters count as one.
constexpr size_t kFunctionNameLength = 240;
constexpr int kMaxFinalizers = 64;

struct extension_node {
	char name[kFunctionNameLength + 1];
	void *addr;
	extension_node *left;
	extension_node *right;
};

extension_group *groups;
extension_node *functions;
alExtFini_func finalizers[kMaxFinalizers];
int numFinalizers;
MutexID extensionMutex;

// Registration may come before the library starts (a configuration read at
// device open), so the mutex is made on demand; lookups take it too, since
// a library loaded by a later configuration can grow the tree meanwhile.
struct ExtensionLock {
	ExtensionLock()
	{
		_alInitExtensions();
		Posix_LockMutex(extensionMutex);
	}
	~ExtensionLock() { Posix_UnlockMutex(extensionMutex); }
	ExtensionLock(const ExtensionLock &) = delete;
	ExtensionLock &operator=(const ExtensionLock &) = delete;
};

// Lifts each left child above its parent until the node at hand has none, then frees that node and
// goes on to its right. For a root B with children A and C, A is lifted above B, and then A, B and
// C are freed in that order.
void DestroyTree(extension_node *node)
{
	// Iterative so that a long chain of sorted names cannot overflow the stack.
	while (node) {
		if (node->left) {
			extension_node *left = node->left;
			node->left = left->right;
			left->right = node;
			node = left;
			continue;
		}
		extension_node *right = node->right;
		free(node);
		node = right;
	}
}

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
	{
		// The inner block ends before the mutex is destroyed, because the lock's destructor still
		// has to unlock it.
		ExtensionLock lock;
		DestroyTree(functions);
		functions = nullptr;
	}
	Posix_DestroyMutex(extensionMutex);
	// Null makes the next ExtensionLock create a new mutex, so the registry can be used again
	// after a shutdown.
	extensionMutex = nullptr;
	// Libraries' finalizers run last added first, once their functions are gone.
	while (numFinalizers > 0) {
		alExtFini_func fini = finalizers[--numFinalizers];
		finalizers[numFinalizers] = nullptr;
		fini();
	}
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
	// At most 256 characters are copied into 257 zeroed bytes, so a longer name is cut but still
	// ends with a null.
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

ALboolean _alRegisterExtension(const char *name, void *addr)
{
	if (!name || !addr) {
		return 0;
	}
	ExtensionLock lock;
	// Points at the pointer that led to the current place, so an empty tree and a missing child
	// are filled by the same store.
	extension_node **link = &functions;
	while (*link) {
		int order = strncmp(name, (*link)->name, kFunctionNameLength);
		if (order == 0) {
			return 1;  // the first registration keeps the name
		}
		link = order < 0 ? &(*link)->left : &(*link)->right;
	}
	extension_node *node = static_cast<extension_node *>(calloc(1, sizeof(extension_node)));
	if (!node) {
		return 0;
	}
	strncpy(node->name, name, kFunctionNameLength);
	node->addr = addr;
	*link = node;
	return 1;
}

const alExtension_entry *_alBuiltinExtensions(void)
{
	// Static, so the returned pointer stays valid. The null pair must stay last, since it ends the
	// loop in _alRegisterBuiltins.
	static const alExtension_entry builtins[] = {
	    {"alBremTest", reinterpret_cast<void *>(alBremTest)},
	    {"alutLoadMS_ADPCMData_BREM", reinterpret_cast<void *>(alutLoadMS_ADPCMData_BREM)},
	    {"alutLoadIMA_ADPCMData_BREM", reinterpret_cast<void *>(alutLoadIMA_ADPCMData_BREM)},
	    {"alutLoadRAW_ADPCMData_BREM", reinterpret_cast<void *>(alutLoadRAW_ADPCMData_BREM)},
	    {"alBufferAppendData_BREM", reinterpret_cast<void *>(alBufferAppendData_BREM)},
	    {"alBufferWriteData_BREM", reinterpret_cast<void *>(alBufferWriteData_BREM)},
	    {"alBufferAppendWriteData_BREM", reinterpret_cast<void *>(alBufferAppendWriteData_BREM)},
	    {"alReverbScale_BREM", reinterpret_cast<void *>(alReverbScale_BREM)},
	    {"alReverbDelay_BREM", reinterpret_cast<void *>(alReverbDelay_BREM)},
	    {"alBombOnError_BREM", reinterpret_cast<void *>(alBombOnError_BREM)},
	    {"alBufferi_BREM", reinterpret_cast<void *>(alBufferi_BREM)},
	    {"alBufferDataWithCallback_BREM", reinterpret_cast<void *>(alBufferDataWithCallback_BREM)},
	    {"alGenStreamingBuffers_BREM", reinterpret_cast<void *>(alGenStreamingBuffers_BREM)},
	    {"alcGetAudioChannel_BREM", reinterpret_cast<void *>(alcGetAudioChannel_BREM)},
	    {"alcSetAudioChannel_BREM", reinterpret_cast<void *>(alcSetAudioChannel_BREM)},
	    {"alutLoadMP3_BREM", reinterpret_cast<void *>(alutLoadMP3_BREM)},
	    {"alGenCaptures_EXT", reinterpret_cast<void *>(alGenCaptures_EXT)},
	    {"alDeleteCaptures_EXT", reinterpret_cast<void *>(alDeleteCaptures_EXT)},
	    {"alCapturei_EXT", reinterpret_cast<void *>(alCapturei_EXT)},
	    {"alCaptureStart_EXT", reinterpret_cast<void *>(alCaptureStart_EXT)},
	    {"alCaptureStop_EXT", reinterpret_cast<void *>(alCaptureStop_EXT)},
	    {"alIsCapture_EXT", reinterpret_cast<void *>(alIsCapture_EXT)},
	    {"alBufferRetrieveData_EXT", reinterpret_cast<void *>(alBufferRetrieveData_EXT)},
	    {nullptr, nullptr},
	};
	return builtins;
}

void _alRegisterBuiltins(void)
{
	// A name that is already registered keeps its function, so whether a loaded library or the
	// built-in table wins depends on which came first.
	for (const alExtension_entry *e = _alBuiltinExtensions(); e->addr; e++) {
		_alRegisterExtension(e->name, e->addr);
	}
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
		// The blank and the closing null must fit as well: with 8 bytes left, a name of 6
		// characters takes all 8, and one of 7 ends the listing. Names after the first that does
		// not fit are not tried.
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
		// The comparison includes the closing null, so a mere prefix of a group name does not
		// match.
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

void *alGetProcAddress(const ALchar *name)
{
	if (!name) {
		return nullptr;
	}
	ExtensionLock lock;
	const extension_node *node = functions;
	while (node) {
		// Must order names exactly as _alRegisterExtension does, with the same length limit, or
		// the search would turn away from the branch that holds the name.
		int order = strncmp(name, node->name, kFunctionNameLength);
		if (order == 0) {
			return node->addr;
		}
		node = order < 0 ? node->left : node->right;
	}
	return nullptr;
}

void *alcGetProcAddress(ALCdevice *, const ALchar *name)
{
	return alGetProcAddress(name);
}

ALboolean _alLoadDL(const char *path)
{
	if (!path) {
		return 0;
	}
	// RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
	// instead of a later call. RTLD_GLOBAL offers its symbols to libraries loaded afterwards.
	void *handle = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
	if (!handle) {
		return 0;
	}
	// Libraries are never closed: their functions stay reachable by name.
	const auto *table = static_cast<const alExtension_entry *>(dlsym(handle, LAL_EXTENSION_TABLE));
	// The table is required, while the init and fini functions are optional.
	if (!table) {
		return 0;
	}
	auto init = reinterpret_cast<alExtInit_func>(dlsym(handle, LAL_EXTENSION_INIT));
	auto fini = reinterpret_cast<alExtFini_func>(dlsym(handle, LAL_EXTENSION_FINI));
	// The first entry with a null name or a null address ends the table.
	for (const alExtension_entry *e = table; e->name && e->addr; e++) {
		_alRegisterExtension(e->name, e->addr);
	}
	// Called without the extension mutex held here, so the library can register or look up
	// functions from its init.
	if (init) {
		init();
	}
	if (fini) {
		ExtensionLock lock;
		// Once 64 finalizers are held a further one is not kept, and the load still succeeds.
		if (numFinalizers < kMaxFinalizers) {
			finalizers[numFinalizers++] = fini;
		}
	}
	return 1;
}

void alBremTest(void)
{
	fputs("BremTest\n", stderr);
}

// With a filled table, swaps in the filter for the entry of the same name, compared over 15
// characters, and keeps that entry's place in the running order. With an empty table the filter
// becomes the first entry. Gives 0 for a null argument, no current context, no table or a name not
// found.
ALint lal_addTimeFilter(const char *name, time_filter filter)
{
	if (!name || !filter) {
		return 0;
	}
	ALint cid = _alcCCId;
	if (!_alcGetContext(cid)) {
		return 0;
	}
	// _alApplyFilters copies the table under this same lock before running it, so a change made
	// here reaches the next pass and not one already under way.
	_alcLockContext(cid);
	time_filter_slot *table = _alcGetTimeFilters(cid);
	ALint result = 0;
	if (!table) {
		result = 0;
	} else if (table[0].filter) {
		// Only the standard filters can be replaced; the table's last entry stays empty.
		for (int i = 0; i < _ALC_MAX_FILTERS; i++) {
			if (table[i].filter && strncmp(table[i].name, name, 15) == 0) {
				table[i].filter = filter;
				result = 1;
				break;
			}
		}
	} else {
		memset(table[0].name, 0, sizeof(table[0].name));
		strncpy(table[0].name, name, 15);
		table[0].filter = filter;
		result = 1;
	}
	_alcUnlockContext(cid);
	return result;
}
