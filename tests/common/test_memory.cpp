/*
 * Tests the tagged zone allocator by checking its block and byte counts, its printed reports and
 * the errors it raises. The fixture empties the scratch tags around each test and records how many
 * general and string blocks already exist, so expectations on those two tags are differences.
 * Report tests route engine printing into one shared string and compare the text. Corruption tests
 * run the damaging code in a child process and match its exit code and message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/memory.h"
#include "unix/unix_shared.h"
#include "tests/support/drop_error.h"

using vexltest::DropError;

namespace {

std::string captured;
// Appends rather than assigns, so a report printed in several pieces is compared as one string. It
// must be cleared between reports.
void Capture(const char *text) { captured += text; }

// Tags no engine code in this program allocates from; the general and the
// strings-and-commands tags also hold the command and cvar stores, so tests
// count those by difference and free only what they took.
const int scratchTags[] = {
	TAG_BOTLIB, TAG_RENDERER, TAG_GAME, TAG_CGAME, TAG_CLIENT, TAG_TIKI,
	TAG_SOUND, TAG_STATIC, TAG_STATIC_RENDERER, TAG_TEMP,
};

class Zone : public testing::Test {
protected:
	// Scratch tags start at zero blocks, so tests may expect exact counts there.
	void SetUp() override
	{
		FreeScratch();
		captured.clear();
		general = Z_TagBlocks(TAG_GENERAL);
		strings = Z_TagBlocks(TAG_STRINGS_AND_COMMANDS);
	}
	// Also runs after a failed ASSERT has left the test body early, so neither the print hook nor
	// scratch blocks carry over into the next test.
	void TearDown() override
	{
		Com_SetPrintHook(nullptr);
		FreeScratch();
	}
	static void FreeScratch()
	{
		for (int tag : scratchTags) {
			Z_FreeTags(tag);
		}
	}
	// Block counts taken at SetUp. A test that allocates under these two tags must free its own
	// blocks, since FreeScratch leaves them alone.
	int general = 0;
	int strings = 0;
};

TEST_F(Zone, BlockSizesCountHeaderAndTrailerRoundedToFour)
{
	// The block is the request rounded up to a multiple of four plus 20 bytes: 5 becomes 8, and 8
	// + 20 = 28.
	const struct { int request; int block; } cases[] = {
		{1, 24}, {2, 24}, {4, 24}, {5, 28}, {8, 28}, {9, 32}, {1000, 1020},
	};
	for (const auto &c : cases) {
		void *p = Z_TagMalloc(c.request, TAG_SOUND);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(Z_TagBytes(TAG_SOUND), c.block) << "request " << c.request;
		EXPECT_EQ(Z_BlockSize(c.request), c.block);
		EXPECT_EQ((uintptr_t)p % 16, 0u) << "request " << c.request;
		Z_Free(p);
		EXPECT_EQ(Z_TagBytes(TAG_SOUND), 0);
	}
}

TEST_F(Zone, TagsAreAccountedAndFreedIndependently)
{
	void *plain = Z_Malloc(10);
	Z_TagMalloc(100, TAG_GAME);
	Z_TagMalloc(200, TAG_GAME);
	Z_TagMalloc(300, TAG_CGAME);
	Hunk_Alloc(64);
	void *temp = Hunk_AllocateTempMemory(40);
	char *text = CopyString("hello");

	// Each allocator charges its own tag: Z_Malloc general, Hunk_Alloc static,
	// Hunk_AllocateTempMemory temp and CopyString the strings tag.
	EXPECT_EQ(Z_TagBlocks(TAG_GENERAL), general + 1);
	EXPECT_EQ(Z_TagBlocks(TAG_GAME), 2);
	EXPECT_EQ(Z_TagBytes(TAG_GAME), Z_BlockSize(100) + Z_BlockSize(200));
	EXPECT_EQ(Z_TagBlocks(TAG_STATIC), 1);
	EXPECT_EQ(Z_TagBlocks(TAG_TEMP), 1);
	EXPECT_EQ(Z_TagBlocks(TAG_STRINGS_AND_COMMANDS), strings + 1);
	EXPECT_STREQ(text, "hello");

	Z_FreeTags(TAG_GAME);
	EXPECT_EQ(Z_TagBlocks(TAG_GAME), 0);
	EXPECT_EQ(Z_TagBlocks(TAG_CGAME), 1);
	Z_FreeTags(TAG_GAME);  // an empty tag is no work
	EXPECT_EQ(Z_TagBlocks(TAG_GAME), 0);

	Hunk_Clear();
	EXPECT_EQ(Z_TagBlocks(TAG_STATIC), 0);
	// The temporary block must outlive Hunk_Clear, as it is freed only here.
	Hunk_FreeTempMemory(temp);
	EXPECT_EQ(Z_TagBlocks(TAG_TEMP), 0);
	Hunk_AllocateTempMemory(8);
	Hunk_ClearTempMemory();
	EXPECT_EQ(Z_TagBlocks(TAG_TEMP), 0);

	Z_Free(text);
	Z_Free(plain);
	EXPECT_EQ(Z_TagBlocks(TAG_GENERAL), general);
	EXPECT_EQ(Z_TagBlocks(TAG_STRINGS_AND_COMMANDS), strings);
	// None of the releases above touched the cgame block; TearDown frees it.
	EXPECT_EQ(Z_TagBlocks(TAG_CGAME), 1);
	Z_CheckHeap();
}

TEST_F(Zone, ClearedAllocationsAreZeroAndBadSizesReturnNull)
{
	// Dirty the system allocator so that a missing clear would show.
	for (int i = 0; i < 8; i++) {
		void *p = Z_TagMalloc(256, TAG_SOUND);
		memset(p, 0xAB, 256);
		Z_Free(p);
	}
	byte *z = (byte *)Z_Malloc(256);
	const byte *h = (const byte *)Hunk_Alloc(256);
	for (int i = 0; i < 256; i++) {
		ASSERT_EQ(z[i], 0);
		ASSERT_EQ(h[i], 0);
	}

	EXPECT_EQ(Z_TagMalloc(0, TAG_GENERAL), nullptr);
	EXPECT_EQ(Z_TagMalloc(-5, TAG_GENERAL), nullptr);
	EXPECT_EQ(Z_Malloc(0), nullptr);
	EXPECT_EQ(Hunk_Alloc(-1), nullptr);
	// Only z is counted: refused requests add no block, and h belongs to the static tag.
	EXPECT_EQ(Z_TagBlocks(TAG_GENERAL), general + 1);
	Z_Free(z);
}

TEST_F(Zone, FreeingNullIsADropError)
{
	// This error can be caught and the program goes on, unlike the corruption cases below, which
	// exit.
	EXPECT_EQ(DropError([] { Z_Free(nullptr); }), "Z_Free: NULL pointer");
}

TEST_F(Zone, MeminfoListsEveryPoolAndTheTotal)
{
	Z_TagMalloc(2048 - 20, TAG_TIKI);  // exactly 2 Kbytes with header and trailer
	// One byte takes a 24-byte block, which integer division reports as 0 Kbytes in 1 block.
	Z_TagMalloc(1, TAG_TEMP);
	const char *const pools[] = {
		"general", "botlib", "renderer", "game", "cgame", "client", "tiki",
		"strings and commands", "sound", "static", "static renderer", "temporary",
	};
	std::string expect = "-------------------------------------------\n";
	long long bytes = 0;
	int blocks = 0;
	// Tag 0 has no pool, so names are shifted by one and must stay in tag order.
	for (int tag = 1; tag < TAG_NUM_TOTAL_TAGS; tag++) {
		expect += std::to_string(Z_TagBytes(tag) / 1024) + " Kbytes in " + std::to_string(Z_TagBlocks(tag))
		          + " blocks in " + pools[tag - 1] + " memory pool.\n";
		bytes += Z_TagBytes(tag);
		blocks += Z_TagBlocks(tag);
	}
	char total[128];
	snprintf(total, sizeof(total), "\n%.2f megabytes in %i blocks in all memory pools\n", bytes / 1048576.0, blocks);
	expect += total;

	// With no argument after the command name, the report gives pool totals without listing
	// blocks.
	Cmd_TokenizeString("meminfo");
	Com_SetPrintHook(Capture);
	Z_Meminfo_f();
	Com_SetPrintHook(nullptr);
	EXPECT_EQ(captured, expect);
	// The next pool is strings and commands, so this match also needs that pool to hold under 1024
	// bytes.
	EXPECT_NE(captured.find("\n2 Kbytes in 1 blocks in tiki memory pool.\n0 Kbytes in"), std::string::npos);
	EXPECT_NE(captured.find("\n0 Kbytes in 1 blocks in temporary memory pool.\n"), std::string::npos);
}

TEST_F(Zone, TouchMemoryReportsTheBytesReadAtDeveloperTwo)
{
	com_developer = Cvar_Get("developer", "0", 0);
	Cvar_Set("developer", "2");
	Z_TagMalloc(8192 - 20, TAG_SOUND);
	// Bytes are summed before dividing, because dividing per pool would drop remainders: two pools
	// of 600 bytes make 1 Kbyte together but 0 separately.
	int kbytes = 0;
	for (int tag = 0; tag < TAG_NUM_TOTAL_TAGS; tag++) {
		kbytes += Z_TagBytes(tag);
	}
	kbytes /= 1024;

	// A fixed clock makes the elapsed time exactly 0 msec.
	Sys_SetTestMilliseconds(700);
	Com_SetPrintHook(Capture);
	Com_TouchMemory();
	Com_SetPrintHook(nullptr);
	EXPECT_GE(kbytes, 8);
	EXPECT_EQ(captured, "Com_TouchMemory: " + std::to_string(kbytes) + " kbytes 0 msec\n");

	// At level 1 the same call must print nothing.
	Cvar_Set("developer", "1");
	captured.clear();
	Com_SetPrintHook(Capture);
	Com_TouchMemory();
	Com_SetPrintHook(nullptr);
	Sys_ClearTestMilliseconds();
	Cvar_Set("developer", "0");
	EXPECT_EQ(captured, "");
}

TEST_F(Zone, MeminfoCommandWithAnArgumentListsBlocks)
{
	Z_InitMemory();  // registers the command
	void *p = Z_TagMalloc(1, TAG_TIKI);
	char block[64];
	// The header sits directly before the returned memory, so stepping back one zoneBlock_t gives
	// the address the listing prints.
	snprintf(block, sizeof(block), "block: %p size: 24", (void *)((zoneBlock_t *)p - 1));

	Com_SetPrintHook(Capture);
	Cmd_ExecuteString("meminfo all");
	Com_SetPrintHook(nullptr);
	Cmd_RemoveCommand("meminfo");
	// Block lines run straight into the pool's total, as the engine prints them.
	EXPECT_NE(captured.find(std::string(block) + "0 Kbytes in 1 blocks in tiki memory pool.\n"), std::string::npos)
		<< captured;
}

// Corruption ends the program with the allocator's own message.
using ZoneDeathTest = Zone;

TEST_F(ZoneDeathTest, ZeroTagIsFatal)
{
	EXPECT_EXIT(Z_TagMalloc(16, TAG_NONE), testing::ExitedWithCode(1),
	            "Error: Z_TagMalloc: tried to use a 0 tag");
}

TEST_F(ZoneDeathTest, OverrunReachingTheTrailerIsCaught)
{
	// A multiple of four: the first byte past the end is the marker.
	EXPECT_EXIT({
		byte *p = (byte *)Z_TagMalloc(8, TAG_GENERAL);
		p[8] = 0;
		Z_Free(p);
	}, testing::ExitedWithCode(1), "Error: Z_Free: memory block wrote past end");

	EXPECT_EXIT({
		byte *p = (byte *)Z_TagMalloc(8, TAG_GENERAL);
		p[8] = 0;
		Z_CheckHeap();
	}, testing::ExitedWithCode(1), "Error: Z_CheckHeap: memory block wrote past end");

	// The walk the client makes after a level's registration checks first.
	EXPECT_EXIT({
		byte *p = (byte *)Z_TagMalloc(8, TAG_SOUND);
		p[8] = 0;
		Com_TouchMemory();
	}, testing::ExitedWithCode(1), "Error: Z_CheckHeap: memory block wrote past end");

	// Otherwise the rounding bytes absorb a short overrun; the marker after them does not.
	EXPECT_EXIT({
		byte *p = (byte *)Z_TagMalloc(5, TAG_TIKI);
		p[5] = p[6] = p[7] = 0;
		Z_CheckHeap();
		fprintf(stderr, "rounding bytes tolerated\n");
		p[8] = 0;
		Z_FreeTags(TAG_TIKI);
	}, testing::ExitedWithCode(1), "rounding bytes tolerated\n(.|\n)*Error: Z_Free: memory block wrote past end");
}

TEST_F(ZoneDeathTest, ForeignPointerIsCaught)
{
	// Pointing 32 bytes in keeps the header lookup inside the array, where it finds zeros instead
	// of an id.
	alignas(16) static byte fake[64];
	EXPECT_EXIT(Z_Free(fake + 32), testing::ExitedWithCode(1),
	            "Error: Z_Free: freed a pointer without ZONEID");
	EXPECT_EXIT({
		byte *p = (byte *)Z_TagMalloc(8, TAG_GENERAL);
		p[-1] ^= 0xFF;  // an underrun hits the id right before the memory
		Z_Free(p);
	}, testing::ExitedWithCode(1), "Error: Z_Free: freed a pointer without ZONEID");
}

}  // namespace
