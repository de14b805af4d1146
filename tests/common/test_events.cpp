/*
 * Drives the engine's event queue, event loop and journal through a scripted platform. Tests fill
 * queues of polls, console lines and packets; scriptedServices hands them out, and its client and
 * server callbacks append readable text to seen. The Events fixture installs these services with a
 * fixed clock, empties the engine's queues around each case and notes the number of TAG_GENERAL
 * blocks, so that a case can show that event data was freed. Journal cases use real files in a
 * per-process game directory, and fatal errors are checked in child processes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/events.h"
#include "common/files.h"
#include "common/memory.h"
#include "tests/support/temp_dir.h"
#include "unix/unix_shared.h"

namespace fs = std::filesystem;

namespace {

// What the client, server and platform saw, in order.
std::vector<std::string> seen;
std::deque<std::string> consoleLines;
struct ScriptedPacket { netadr_t from; std::string payload; };
std::deque<ScriptedPacket> packets;
// Events the "window system" queues at the next poll: time, type, value, value2.
struct Scripted { int time; sysEventType_t type; int value; int value2; };
// One poll takes one inner list, so an empty list makes a poll that finds nothing while later
// lists stay queued.
std::deque<std::vector<Scripted>> polls;
std::string captured;

void Capture(const char *text) { captured += text; }

void PollWindowSystem()
{
	if (polls.empty()) {
		return;
	}
	for (const Scripted &s : polls.front()) {
		// A time of 0 comes out as the current time: with the clock at 1500, a key queued at 0 is
		// expected as "@1500", while a mouse move queued at 900 keeps its 900.
		Sys_QueEvent(s.time, s.type, s.value, s.value2, 0, nullptr);
	}
	polls.pop_front();
}

// The static string keeps the text alive after its queue entry is gone. The pointer holds until
// the next call that finds a line.
char *NextConsoleLine()
{
	static std::string line;
	if (consoleLines.empty()) {
		return nullptr;
	}
	line = consoleLines.front();
	consoleLines.pop_front();
	return line.data();
}

// The payload must fit the buffer the caller put behind message->data. The result is 1 for a
// packet and 0 when none waits.
int NextPacket(netadr_t *from, msg_t *message)
{
	if (packets.empty()) {
		return 0;
	}
	const ScriptedPacket p = packets.front();
	packets.pop_front();
	*from = p.from;
	memcpy(message->data, p.payload.data(), p.payload.size());
	message->length = (int)p.payload.size();
	return 1;
}

// The text is taken by length, since packet data need not end in a zero byte.
std::string Describe(const char *what, netadr_t from, const msg_t *m)
{
	return std::string(what) + " port " + std::to_string(from.port) + " "
	       + std::string((const char *)m->data, (size_t)m->length);
}

// The entries are positional, so their order must follow the members of eventServices_t. Console
// text has no callback here: the loop puts it in the command buffer, and EvTest_f reports it.
const eventServices_t scriptedServices = {
	PollWindowSystem,
	[] {},
	NextConsoleLine,
	NextPacket,
	[](int key, int down, int time) { seen.push_back("key " + std::to_string(key) + " " + std::to_string(down) + " @" + std::to_string(time)); },
	[](int ch) { seen.push_back("char " + std::to_string(ch)); },
	[](int dx, int dy, int time) { seen.push_back("mouse " + std::to_string(dx) + " " + std::to_string(dy) + " @" + std::to_string(time)); },
	[](int axis, int value, int time) { seen.push_back("joy " + std::to_string(axis) + " " + std::to_string(value) + " @" + std::to_string(time)); },
	[](netadr_t from, msg_t *m) { seen.push_back(Describe("client", from, m)); },
	[](netadr_t from, msg_t *m) { seen.push_back(Describe("server", from, m)); },
};

// Cmd_Args leaves out the command's own name, so "evtest from terminal" is logged as "cmd from
// terminal".
void EvTest_f()
{
	seen.push_back(std::string("cmd ") + Cmd_Args());
}

// One game directory for the whole program, named once per process: ctest
// runs the cases of this file as parallel processes. The death test forks
// ("fast" style), so its child inherits the name and finds the same files.
fs::path TestRoot()
{
	static const fs::path root = fs::temp_directory_path() / ("vexl_events_" + std::to_string(getpid()));
	return root;
}

fs::path GameDir()
{
	return TestRoot() / BASEGAME;
}

class RootCleanup : public testing::Environment {
	// googletest tears down global environments once, after the last test, so the directory
	// outlives the single cases.
	void TearDown() override { fs::remove_all(TestRoot()); }
};
// googletest owns the environment and deletes it, so nothing here may free it.
testing::Environment *const rootCleanup = testing::AddGlobalTestEnvironment(new RootCleanup);

// Later cases in the same process reuse the file system started by the first; only the files in
// the directory change.
void StartFileSystem()
{
	static bool started;
	if (started) {
		return;
	}
	started = true;
	fs::create_directories(GameDir());
	vexltest::SetGameDirs({TestRoot(), "", TestRoot(), TestRoot()});
	FS_Startup(BASEGAME);
}

class Events : public testing::Test {
protected:
	// The scripted queues are emptied before Drain, and the services and clock are set before it,
	// because Drain polls through them.
	void SetUp() override
	{
		seen.clear();
		consoleLines.clear();
		packets.clear();
		polls.clear();
		captured.clear();
		Com_SetEventServices(&scriptedServices);
		Sys_SetTestMilliseconds(1000);
		Cvar_Set("journal", "0");
		Cvar_Set("sv_running", "0");
		Cvar_Set("com_dropsim", "0");
		Cbuf_Init();
		Cmd_AddCommand("evtest", EvTest_f);
		Drain();
		StartFileSystem();
		// Taken last, so that blocks left by the drain or the file system start do not count
		// against the case.
		baseline = Z_TagBlocks(TAG_GENERAL);
	}

	void TearDown() override
	{
		Com_SetPrintHook(nullptr);
		// Journaling stops before the drain, which would otherwise take its events from a journal
		// being replayed or add records to one being written. The scripted services stay in place
		// until the drain is done.
		Com_ShutdownJournaling();
		Drain();
		Cmd_RemoveCommand("evtest");
		Com_SetEventServices(nullptr);
		Sys_ClearTestMilliseconds();
		fs::remove(GameDir() / "journal.dat");
		fs::remove(GameDir() / "journaldata.dat");
	}

	// Takes every waiting event so that tests do not see each other's.
	static void Drain()
	{
		// Whoever takes an event owns its data, so the block is freed before the check for
		// SE_NONE, which means that nothing waits.
		for (;;) {
			sysEvent_t e = Com_GetEvent();
			if (e.data) {
				Z_Free(e.data);
			}
			if (e.type == SE_NONE) {
				return;
			}
		}
	}

	static void QueueText(sysEventType_t type, const char *text)
	{
		const int len = (int)strlen(text) + 1;
		char *copy = (char *)Z_Malloc(len);
		memcpy(copy, text, (size_t)len);
		Sys_QueEvent(0, type, 0, 0, len, copy);
	}

	int baseline = 0;
};

// Two clock values show that the result follows the clock and is not kept from the first pass.
TEST_F(Events, EmptyPassReturnsTheCurrentTime)
{
	Sys_SetTestMilliseconds(4321);
	EXPECT_EQ(Com_EventLoop(), 4321);
	Sys_SetTestMilliseconds(4400);
	EXPECT_EQ(Com_EventLoop(), 4400);
	EXPECT_TRUE(seen.empty());
}

TEST_F(Events, InputsReachTheClientInOrderAndDataIsFreed)
{
	polls.push_back({{0, SE_KEY, 65, 1}, {0, SE_CHAR, 'a', 0}, {900, SE_MOUSE, -3, 7}, {0, SE_JOYSTICK_AXIS, 2, -100}});
	consoleLines.push_back("evtest from terminal");
	Sys_SetTestMilliseconds(1500);

	EXPECT_EQ(Com_EventLoop(), 1500);
	const std::vector<std::string> expect = {
		"key 65 1 @1500", "char 97", "mouse -3 7 @900", "joy 2 -100 @1500",
	};
	EXPECT_EQ(seen, expect);

	// The terminal line went to the command buffer with a newline.
	seen.clear();
	// The loop only buffers the command; it runs here, which is why the list above has no "cmd"
	// entry.
	Cbuf_Execute(0);
	EXPECT_EQ(seen, std::vector<std::string>{"cmd from terminal"});
	EXPECT_EQ(Z_TagBlocks(TAG_GENERAL), baseline);
}

TEST_F(Events, ConsoleLineCarriesItsTerminator)
{
	consoleLines.push_back("status");
	sysEvent_t e = Sys_GetEvent();
	ASSERT_EQ(e.type, SE_CONSOLE);
	// Six letters and the terminator make 7.
	EXPECT_EQ(e.dataLength, 7);
	EXPECT_STREQ((const char *)e.data, "status");
	Z_Free(e.data);
}

TEST_F(Events, PacketsGoToTheServerWhenItRunsElseToTheClient)
{
	netadr_t from{};
	from.type = NA_IP;
	from.port = 27960;
	packets.push_back({from, "hello"});
	// The loop runs before sv_running changes, so the first packet is handled with the value 0 and
	// the second with 1.
	Com_EventLoop();
	Cvar_Set("sv_running", "1");
	packets.push_back({from, "again"});
	Com_EventLoop();

	Cvar_Set("com_dropsim", "1");  // every packet lost
	packets.push_back({from, "lost"});
	Com_EventLoop();

	const std::vector<std::string> expect = {"client port 27960 hello", "server port 27960 again"};
	EXPECT_EQ(seen, expect);
	// The lost packet's data must have been freed as well.
	EXPECT_EQ(Z_TagBlocks(TAG_GENERAL), baseline);
}

// The first argument names the sending side, so an NS_CLIENT packet is meant for the server. In
// the last pass "reply" arrives before "again", although it was sent second.
TEST_F(Events, LoopbackIsDeliveredAtTheEmptyEventClientFirst)
{
	NET_SendLoopPacket(NS_CLIENT, 9, "to server");
	NET_SendLoopPacket(NS_SERVER, 9, "to client");
	Com_EventLoop();
	// No server runs: its packet is consumed, not kept for later.
	Cvar_Set("sv_running", "1");
	Com_EventLoop();
	NET_SendLoopPacket(NS_CLIENT, 5, "again");
	NET_SendLoopPacket(NS_SERVER, 5, "reply");
	Com_EventLoop();

	const std::vector<std::string> expect = {"client port 0 to client", "client port 0 reply", "server port 0 again"};
	EXPECT_EQ(seen, expect);
}

TEST_F(Events, PayloadLimitIsTheMessageBuffer)
{
	for (const int payload : {0xC000, 0xC001}) {
		seen.clear();
		captured.clear();
		// The sender's address takes the first 20 bytes of the block. A payload of 0xC000 (49152)
		// bytes makes an event of 49172, which is accepted; one byte more is refused with a
		// message. The block must be freed either way.
		const int len = 20 + payload;
		byte *data = (byte *)Z_Malloc(len);
		data[0] = NA_IP;
		Sys_QueEvent(0, SE_PACKET, 0, 0, len, data);
		Com_SetPrintHook(Capture);
		Com_EventLoop();
		Com_SetPrintHook(nullptr);
		if (payload == 0xC000) {
			EXPECT_EQ(seen.size(), 1u);
			EXPECT_EQ(captured, "");
		} else {
			EXPECT_TRUE(seen.empty());
			EXPECT_EQ(captured, "Com_EventLoop: oversize packet\n");
		}
		EXPECT_EQ(Z_TagBlocks(TAG_GENERAL), baseline);
	}
}

TEST_F(Events, FullQueueDropsTheOldestAndFreesItsData)
{
	for (int i = 0; i < MAX_QUED_EVENTS + 6; i++) {
		char text[16];
		snprintf(text, sizeof(text), "line %d", i);
		QueueText(SE_CONSOLE, text);
	}
	EXPECT_EQ(Z_TagBlocks(TAG_GENERAL), baseline + MAX_QUED_EVENTS);

	sysEvent_t first = Sys_GetEvent();
	EXPECT_STREQ((const char *)first.data, "line 6");
	Z_Free(first.data);
	Drain();
	EXPECT_EQ(Z_TagBlocks(TAG_GENERAL), baseline);
}

TEST_F(Events, PushedEventsComeFirstAndOverflowWarnsOnce)
{
	Com_SetPrintHook(Capture);
	// Two pushes too many drop keys 0 and 1 and free their data; the second overflow prints
	// nothing.
	for (int i = 0; i < MAX_PUSHED_EVENTS + 2; i++) {
		sysEvent_t e{};
		e.time = 2000 + i;
		e.type = SE_KEY;
		e.value = i;
		e.dataLength = 4;
		e.data = Z_Malloc(4);
		Com_PushEvent(&e);
	}
	Com_SetPrintHook(nullptr);
	EXPECT_EQ(captured, "WARNING: Com_PushEvent overflow\n");
	EXPECT_EQ(Z_TagBlocks(TAG_GENERAL), baseline + MAX_PUSHED_EVENTS);

	// This takes key 2, which leaves the loop one event less than the limit. The last key pushed
	// is MAX_PUSHED_EVENTS + 1, expected as 65 with the time 2000 + 65.
	sysEvent_t e = Com_GetEvent();
	EXPECT_EQ(e.value, 2);
	Z_Free(e.data);
	Com_EventLoop();
	EXPECT_EQ(seen.size(), (size_t)MAX_PUSHED_EVENTS - 1);
	EXPECT_EQ(seen.back(), "key 65 0 @2065");
	EXPECT_EQ(Z_TagBlocks(TAG_GENERAL), baseline);
}

using EventsDeathTest = Events;

// The fatal error ends only the child. In the parent the event of type 9 stays queued until
// TearDown drains it.
TEST_F(EventsDeathTest, UnknownTypeIsFatal)
{
	Sys_QueEvent(0, (sysEventType_t)9, 0, 0, 0, nullptr);
	EXPECT_EXIT(Com_EventLoop(), testing::ExitedWithCode(1), "Error: Com_EventLoop: bad event type 9");
}

// ---- Journal ------------------------------------------------------------------

// Writes journals with the independent writer in tests/fixtures: one file
// per list of events, named after its index ("0.dat", ...) in the game
// directory, or journal.dat itself for a single list.
void WriteJournals(const std::vector<std::vector<std::string>> &journals)
{
	std::string cmd = vexltest::FixtureWriter("journal_writer.py");
	for (size_t i = 0; i < journals.size(); i++) {
		const fs::path out = GameDir() / (journals.size() == 1 ? "journal.dat" : std::to_string(i) + ".dat");
		// A word that starts with "@" names an output file, and the words after it are that file's
		// events.
		cmd += " " + vexltest::ShellQuote("@" + out.string());
		for (const std::string &a : journals[i]) {
			cmd += " " + vexltest::ShellQuote(a);
		}
	}
	// On failure ASSERT_EQ leaves only this function; the calling test goes on.
	ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
	// Leaves journaldata.dat present but empty, so that replay can open both files. A test that
	// needs contents in it must write them after this call.
	std::ofstream(GameDir() / "journaldata.dat", std::ios::binary);
}

std::string Hex(const std::string &bytes)
{
	static const char digits[] = "0123456789abcdef";
	std::string out;
	// With a signed char, bytes from 0x80 up would give a negative index; as unsigned, 0xff
	// becomes "ff".
	for (unsigned char c : bytes) {
		out += digits[c >> 4];
		out += digits[c & 15];
	}
	return out;
}

// Holds its own copy of the data, so that events still compare after their blocks are freed.
struct Taken {
	int time, type, value, value2;
	std::string data;
	bool operator==(const Taken &) const = default;
};

std::vector<Taken> TakeRealEvents(int count)
{
	std::vector<Taken> out;
	for (int i = 0; i < count; i++) {
		Sys_SetTestMilliseconds(3000 + 10 * i);
		sysEvent_t e = Com_GetRealEvent();
		// Without data the length is 0, so the null pointer is not read.
		out.push_back({e.time, e.type, e.value, e.value2, std::string((const char *)e.data, e.data ? (size_t)e.dataLength : 0)});
		if (e.data) {
			Z_Free(e.data);
		}
	}
	return out;
}

TEST_F(Events, RecordedRunReplaysTheSameEventStream)
{
	polls.push_back({{0, SE_KEY, 13, 1}, {2990, SE_MOUSE, 4, -4}});
	// This poll yields nothing, which puts an SE_NONE between the two key events.
	polls.push_back({});
	polls.push_back({{0, SE_KEY, 13, 0}});
	consoleLines.push_back("map box");
	netadr_t from{};
	from.type = NA_IP;
	from.ip[0] = 127;
	from.ip[3] = 1;
	from.port = 0x3412;
	// Four 0xff bytes and seven letters make 11.
	packets.push_back({from, std::string("\xff\xff\xff\xffgetinfo", 11)});

	Cvar_Set("journal", "1");
	Com_InitJournaling();
	ASSERT_NE(com_journalFile, 0);
	const std::vector<Taken> recorded = TakeRealEvents(7);
	Com_ShutdownJournaling();

	// key, mouse (first poll with the console line and packet), empty, key, empty ...
	ASSERT_EQ(recorded.size(), 7u);
	EXPECT_EQ(recorded[0].type, SE_KEY);
	EXPECT_EQ(recorded[2].type, SE_CONSOLE);
	// Eight bytes, because the terminator is part of the recorded data.
	EXPECT_EQ(recorded[2].data, std::string("map box", 8));
	EXPECT_EQ(recorded[3].type, SE_PACKET);
	EXPECT_EQ(recorded[4].type, SE_NONE);

	// The file holds exactly what the independent writer makes of the same stream.
	std::vector<std::string> args;
	for (const Taken &t : recorded) {
		args.push_back(std::to_string(t.time) + ":" + std::to_string(t.type) + ":" + std::to_string(t.value) + ":"
		               + std::to_string(t.value2) + ":" + Hex(t.data));
	}
	// Must be read first, since WriteJournals puts its single list in the same journal.dat.
	const std::string written = vexltest::ReadText(GameDir() / "journal.dat");
	WriteJournals({args});
	EXPECT_EQ(written, vexltest::ReadText(GameDir() / "journal.dat"));

	// Replay ignores the platform entirely.
	polls.push_back({{0, SE_CHAR, 'x', 0}});
	Cvar_Set("journal", "2");
	Com_InitJournaling();
	ASSERT_NE(com_journalFile, 0);
	EXPECT_EQ(TakeRealEvents(7), recorded);
	EXPECT_EQ(polls.size(), 1u);
}

// TearDown removes both journal files after each case and none is written here, so the replay has
// nothing to open.
TEST_F(Events, MissingJournalFilesTurnJournalingOff)
{
	Cvar_Set("journal", "2");
	Com_SetPrintHook(Capture);
	Com_InitJournaling();
	Com_SetPrintHook(nullptr);
	EXPECT_EQ(captured, "Replaying journaled events\nCouldn't open journal files\n");
	EXPECT_EQ(Cvar_VariableIntegerValue("journal"), 0);
	EXPECT_EQ(com_journalFile, 0);
	EXPECT_EQ(com_journalDataFile, 0);
}

TEST_F(EventsDeathTest, DamagedJournalIsAReadError)
{
	// The fields are time, type, value, value2 and the data in hex; 6d617000 is "map" with its
	// terminator, 4 bytes. A last field such as "=-4" gives a length that does not match the data.
	const std::vector<std::vector<std::string>> cases = {
		{"100:1:13:1", "cut=23"},                    // record cut short
		{"100:5:0:0:6d617000", "cut=26"},            // data cut short
		{"100:5:0:0:6d617000:=-4"},                  // negative length
		{"100:5:0:0:6d617000:=2000000000"},          // absurd length
		{"100:6:0:0:0102:=2"},                       // packet shorter than its sender
	};
	// Forked children inherit the written files; nothing is redone per case.
	GTEST_FLAG_SET(death_test_style, "fast");
	WriteJournals(cases);
	for (size_t i = 0; i < cases.size(); i++) {
		fs::rename(GameDir() / (std::to_string(i) + ".dat"), GameDir() / "journal.dat");
		Cvar_Set("journal", "2");
		Com_InitJournaling();
		ASSERT_NE(com_journalFile, 0);
		// The parent only opens the journal. The failing read happens in the child, so the parent
		// can close the file and go on to the next case.
		EXPECT_EXIT(Com_GetRealEvent(), testing::ExitedWithCode(1), "Error: Error reading from journal file")
			<< cases[i][0];
		Com_ShutdownJournaling();
	}
}

// The hex spells the eight characters "evtest x" with no zero byte after them. The pass returns
// 200, the time of the empty record that ends it, although the clock stands at 1000.
TEST_F(Events, ReplayedTextStaysTerminated)
{
	// A console record whose text lacks its terminator must not run off the block.
	WriteJournals({{"100:5:0:0:6576746573742078", "200:0:0:0"}});
	Cvar_Set("journal", "2");
	Com_InitJournaling();
	EXPECT_EQ(Com_EventLoop(), 200);
	Cbuf_Execute(0);
	EXPECT_EQ(seen, std::vector<std::string>{"cmd x"});
}

}  // namespace

TEST_F(EventsDeathTest, DamagedConfigLengthInJournalDataIsAReadError)
{
	// A configuration script replayed from "journaldata.dat" whose length
	// claims more than the file holds must fail before anything is allocated.
	GTEST_FLAG_SET(death_test_style, "fast");
	WriteJournals({{"100:0:0:0"}});
	{
		// The enclosing block closes the stream, so the bytes are in the file before
		// Com_InitJournaling opens it.
		std::ofstream data(GameDir() / "journaldata.dat", std::ios::binary);
		// As a little-endian int the first four bytes claim 0x70000000 (1879048192) bytes, while
		// only two follow.
		const unsigned char absurd[] = {0x00, 0x00, 0x00, 0x70, 'a', 'b'};
		data.write((const char *)absurd, sizeof(absurd));
	}
	Cvar_Set("journal", "2");
	Com_InitJournaling();
	ASSERT_NE(com_journalDataFile, 0);
	void *buffer = nullptr;
	EXPECT_EXIT(FS_ReadFile("autoexec.cfg", &buffer), testing::ExitedWithCode(1),
	            "Error: Read from journalDataFile failed");
	Com_ShutdownJournaling();
}
