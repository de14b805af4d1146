#include "common/memory.h"

#include <climits>

#include "common/cmd.h"
#include "common/cvar.h"
#include "unix/unix_shared.h"

static_assert(sizeof(zoneBlock_t) % 16 == 0, "the caller's memory must stay 16-byte aligned");
static_assert(offsetof(zoneBlock_t, id) + sizeof(int) == sizeof(zoneBlock_t),
              "the id word must sit directly before the caller's memory");

// Reported sizes count a 16-byte header; the real one is larger on 64-bit.
static constexpr int ZONE_REPORTED_HEADER = 16;
static constexpr int ZONE_TRAILER = 4;
static constexpr int ZONE_HEADER_EXTRA = (int)sizeof(zoneBlock_t) - ZONE_REPORTED_HEADER;

// One sentinel per tag; each tag's blocks form a circular list through it.
static zoneBlock_t z_lists[TAG_NUM_TOTAL_TAGS];
static bool z_listsReady;

static void Z_ResetList(int tag)
{
	z_lists[tag].prev = &z_lists[tag];
	z_lists[tag].next = &z_lists[tag];
	z_lists[tag].size = 0;
	z_lists[tag].id = ZONEID;
}

// Allocation may be reached before Z_InitMemory in tests and static
// constructors; the lists must never be walked while zeroed.
static void Z_EnsureLists(void)
{
	if (!z_listsReady) {
		for (int i = 0; i < TAG_NUM_TOTAL_TAGS; i++) {
			Z_ResetList(i);
		}
		z_listsReady = true;
	}
}

static int Z_RealSize(const zoneBlock_t *block)
{
	return block->size + ZONE_HEADER_EXTRA;
}

static int *Z_Trailer(zoneBlock_t *block)
{
	return (int *)((byte *)block + Z_RealSize(block) - ZONE_TRAILER);
}

void *Z_TagMalloc(int size, int tag)
{
	if (size <= 0) {
		Com_DPrintf("Z_TagMalloc: Negative or zero size %i tag %i\n", size, tag);
		return nullptr;
	}
	if (tag == TAG_NONE) {
		Com_Error(ERR_FATAL, "Z_TagMalloc: tried to use a 0 tag");
	}
	// A tag outside the table would link the block into memory that is not a list.
	if (tag < 0 || tag >= TAG_NUM_TOTAL_TAGS) {
		Com_Error(ERR_FATAL, "Z_TagMalloc: bad tag %i", tag);
	}
	Z_EnsureLists();

	const long long reported = ((long long)size + 23) & ~3LL;
	const long long real = reported + ZONE_HEADER_EXTRA;
	zoneBlock_t *block = nullptr;
	if (real <= INT_MAX) {
		block = (zoneBlock_t *)malloc((size_t)real);
	}
	if (!block) {
		Com_Error(ERR_FATAL, "Z_TagMalloc: failed on allocation of %lli bytes", reported);
	}

	block->size = (int)reported;
	block->pad0 = 0;
	block->pad1 = 0;
	block->id = ZONEID;

	zoneBlock_t *head = &z_lists[tag];
	block->next = head;
	block->prev = head->prev;
	head->prev->next = block;
	head->prev = block;

	*Z_Trailer(block) = ZONEID;
	return block + 1;
}

void *Z_Malloc(int size)
{
	void *buf = Z_TagMalloc(size, TAG_GENERAL);
	if (buf) {
		memset(buf, 0, (size_t)size);
	}
	return buf;
}

void Z_Free(void *ptr)
{
	if (!ptr) {
		Com_Error(ERR_DROP, "Z_Free: NULL pointer");
	}
	zoneBlock_t *block = (zoneBlock_t *)ptr - 1;
	if (block->id != ZONEID) {
		Com_Error(ERR_FATAL, "Z_Free: freed a pointer without ZONEID");
	}
	if (*Z_Trailer(block) != ZONEID) {
		Com_Error(ERR_FATAL, "Z_Free: memory block wrote past end");
	}

	block->prev->next = block->next;
	block->next->prev = block->prev;
	block->prev = block;
	block->next = block;
	// A second free of the same pointer must not find a valid id.
	block->id = 0;
	free(block);
}

void Z_FreeTags(int tag)
{
	if (tag < 0 || tag >= TAG_NUM_TOTAL_TAGS) {
		Com_DPrintf("Z_FreeTags: bad tag %i\n", tag);
		return;
	}
	Z_EnsureLists();
	zoneBlock_t *head = &z_lists[tag];
	while (head->next != head) {
		Z_Free(head->next + 1);
	}
	Z_ResetList(tag);
}

void Z_CheckHeap(void)
{
	Z_EnsureLists();
	for (int tag = 0; tag < TAG_NUM_TOTAL_TAGS; tag++) {
		const zoneBlock_t *head = &z_lists[tag];
		for (zoneBlock_t *block = head->next; block != head; block = block->next) {
			if (*Z_Trailer(block) != ZONEID) {
				Com_Error(ERR_FATAL, "Z_CheckHeap: memory block wrote past end");
			}
		}
	}
}

int Z_TagBytes(int tag)
{
	if (tag < 0 || tag >= TAG_NUM_TOTAL_TAGS) {
		return 0;
	}
	Z_EnsureLists();
	long long total = 0;
	const zoneBlock_t *head = &z_lists[tag];
	for (const zoneBlock_t *block = head->next; block != head; block = block->next) {
		total += block->size;
	}
	return total > INT_MAX ? INT_MAX : (int)total;
}

int Z_TagBlocks(int tag)
{
	if (tag < 0 || tag >= TAG_NUM_TOTAL_TAGS) {
		return 0;
	}
	Z_EnsureLists();
	int count = 0;
	const zoneBlock_t *head = &z_lists[tag];
	for (const zoneBlock_t *block = head->next; block != head; block = block->next) {
		count++;
	}
	return count;
}

// The allocator reads its own blocks whole, including memory that an owner
// has marked unusable to the address sanitizer (a free-list pool marks its
// free nodes): no owner's code is touching it here.
__attribute__((no_sanitize("address"))) static unsigned Z_SumWords(const zoneBlock_t *block)
{
	const int words = Z_RealSize(block) / 4;
	const unsigned *p = (const unsigned *)block;
	unsigned s = 0;
	for (int i = 0; i < words; i++) {
		s += p[i];
	}
	return s;
}

// Reads every word of every block so the pages are resident before play.
void Z_TouchMemory(void)
{
	Z_CheckHeap();

	const int start = Sys_Milliseconds();
	volatile unsigned sum = 0;
	long long bytes = 0;
	for (int tag = 0; tag < TAG_NUM_TOTAL_TAGS; tag++) {
		const zoneBlock_t *head = &z_lists[tag];
		for (const zoneBlock_t *block = head->next; block != head; block = block->next) {
			sum = sum + Z_SumWords(block);
			bytes += block->size;
		}
	}
	if (Cvar_VariableIntegerValue("developer") == 2) {
		Com_DPrintf("Com_TouchMemory: %i kbytes %i msec\n", (int)(bytes / 1024), Sys_Milliseconds() - start);
	}
}

void Com_TouchMemory(void)
{
	Z_TouchMemory();
}

static const char *const z_poolNames[TAG_NUM_TOTAL_TAGS] = {
	"",
	"general memory pool.\n",
	"botlib memory pool.\n",
	"renderer memory pool.\n",
	"game memory pool.\n",
	"cgame memory pool.\n",
	"client memory pool.\n",
	"tiki memory pool.\n",
	"strings and commands memory pool.\n",
	"sound memory pool.\n",
	"static memory pool.\n",
	"static renderer memory pool.\n",
	"temporary memory pool.\n",
};

void Z_Meminfo_f(void)
{
	Z_EnsureLists();
	const bool listBlocks = Cmd_Argc() > 1;
	long long totalBytes = 0;
	int totalBlocks = 0;

	Com_Printf("-------------------------------------------\n");
	for (int tag = 1; tag < TAG_NUM_TOTAL_TAGS; tag++) {
		long long bytes = 0;
		int blocks = 0;
		const zoneBlock_t *head = &z_lists[tag];
		for (const zoneBlock_t *block = head->next; block != head; block = block->next) {
			if (listBlocks) {
				Com_Printf("block: %p size: %i", (const void *)block, block->size);
			}
			bytes += block->size;
			blocks++;
		}
		Com_Printf("%i Kbytes in %i blocks in ", (int)(bytes / 1024), blocks);
		Com_Printf("%s", z_poolNames[tag]);
		totalBytes += bytes;
		totalBlocks += blocks;
	}
	Com_Printf("\n%.2f megabytes in %i blocks in all memory pools\n",
	           (double)totalBytes / 1048576.0, totalBlocks);
}

// The lists start empty. A second call must not forget live blocks: freeing
// one later would unlink it into the fresh lists.
void Z_InitMemory(void)
{
	Z_EnsureLists();
	Cmd_AddCommand("meminfo", Z_Meminfo_f);
}

void Z_Shutdown(void)
{
	Z_CheckHeap();
	for (int tag = 0; tag < TAG_NUM_TOTAL_TAGS; tag++) {
		Z_FreeTags(tag);
	}
}

void *Hunk_Alloc(int size)
{
	void *buf = Z_TagMalloc(size, TAG_STATIC);
	if (buf) {
		memset(buf, 0, (size_t)size);
	}
	return buf;
}

void Hunk_Clear(void)
{
	Z_FreeTags(TAG_STATIC);
}

void *Hunk_AllocateTempMemory(int size)
{
	return Z_TagMalloc(size, TAG_TEMP);
}

void Hunk_FreeTempMemory(void *buf)
{
	Z_Free(buf);
}

void Hunk_ClearTempMemory(void)
{
	Z_FreeTags(TAG_TEMP);
}

void Hunk_SetMark(void)
{
}

char *CopyString(const char *in)
{
	const size_t len = strlen(in);
	char *out = (char *)Z_TagMalloc((int)len + 1, TAG_STRINGS_AND_COMMANDS);
	memcpy(out, in, len + 1);
	return out;
}
