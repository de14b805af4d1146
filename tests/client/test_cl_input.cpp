// Keys, console buttons, mouse and joystick turned into user commands that
// travel in the client's packets over the loopback and are decoded by the
// server's own packet reader; the packet's command count, duplicates,
// reliable commands, delta choice and pacing.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/keys.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "server/server.h"
#include "server/sv_game.h"
#include "tests/server/sv_start.h"
#include "tests/support/drop_error.h"
#include "tests/support/headless_renderer.h"
#include "tests/support/print_capture.h"

namespace {

using vexltest::captured;

constexpr int kQport = 5150;
// Given to both sv.serverId and cl.serverId in the set-up, so that the two sides agree on the
// running game.
constexpr int kServerId = 77;
// The fixture never advances the server time, so each command a case builds carries this value,
// and Describe(const Cmd &) can fill it in as a constant.
constexpr int kServerTime = 1000;
constexpr int kStartTime = 10000;  // com_frameTime when a case begins

// What the server's reader handed the game, one batch a packet.
std::vector<std::vector<usercmd_t>> batches;
std::vector<std::string> gameCommands;

// Stands in for the game's ClientThink. It appends to the newest batch, so Deliver must have added
// one before the server reads a packet; with no batch, back() would be undefined.
void RecordThink(gentity_t *, usercmd_t *cmd)
{
	batches.back().push_back(*cmd);
}

void RecordCommand(gentity_t *)
{
	// Keeps the first word only; arguments such as the long text after "say" are dropped.
	gameCommands.push_back(Cmd_Argv(0));
}

// The fields a command carries; pitch and yaw as the 16-bit angles.
struct Cmd {
	int buttons = 0;
	int forward = 0;
	int right = 0;
	int up = 0;
	int pitch = 0;
	int yaw = 0;
};

// Both sides of a comparison become text, so a mismatch prints readable fields. The casts to int
// keep the byte-sized members from being written as characters.
std::string Describe(const usercmd_t &c)
{
	std::ostringstream s;
	s << "{time " << c.serverTime << " buttons " << (int)c.buttons << " aux " << (int)c.aux << " fwd "
	  << (int)c.forwardmove << " right " << (int)c.rightmove << " up " << (int)c.upmove << " angles "
	  << c.angles[0] << " " << c.angles[1] << " " << c.angles[2] << "}";
	return s.str();
}

// Builds the full command that a table row implies. The aux byte and the third angle stay zero, so
// a decoded command with either one set fails the comparison.
std::string Describe(const Cmd &c)
{
	usercmd_t u = {};
	u.serverTime = kServerTime;
	u.buttons = (byte)c.buttons;
	u.forwardmove = (signed char)c.forward;
	u.rightmove = (signed char)c.right;
	u.upmove = (signed char)c.up;
	u.angles[0] = (int16_t)c.pitch;
	u.angles[1] = (int16_t)c.yaw;
	return Describe(u);
}

// Each button that a case may have left down is let go through the console, with no key behind the
// release.
const char *const kReleases =
    "-moveup;-movedown;-left;-right;-forward;-back;-lookup;-lookdown;-strafe;-moveleft;-moveright;"
    "-button0;-button1;-button2;-button3;-button4;-button5;-button6;-speed;-mlook;-cameralook";

class ClInput : public testing::Test {
protected:
	// Static because svs.clients and ge hold pointers to this storage for the whole suite, while
	// gtest makes a new fixture object for each test.
	static inline client_t slots[2];
	static inline gameExport_t game;
	static inline gentity_t entity;

	static void SetUpTestSuite()
	{
		svtest::StartServerServices("0");
		CL_InitKeyCommands();
		vexltest::UseHeadlessRenderer();
		CL_Init();
		Cvar_Set("sv_maxclients", "1");
		// LongReliableCommandsSpreadOverPackets sends 64 commands while svs.time stands still,
		// which a limit on command rate could hold back.
		Cvar_Set("sv_floodProtect", "0");
		svs.clients = slots;
		sv.state = SS_GAME;
		sv.serverId = kServerId;
		game.ClientThink = RecordThink;
		game.ClientCommand = RecordCommand;
		ge = &game;
	}

	// Takes the pointers to the fixture's storage back out of the server's globals.
	static void TearDownTestSuite()
	{
		ge = nullptr;
		svs.clients = nullptr;
	}

	// Runs before each test and again for each row of the table-driven ones, which call it and
	// TearDown by hand. It therefore has to reset everything a row can change, and print capture
	// may be started or stopped twice in a row.
	void SetUp() override
	{
		// Packets left on the loopback by an earlier case would otherwise be read as this one's.
		Drain(NS_SERVER);
		Drain(NS_CLIENT);
		cls.keyOwners = 0;
		cls.state = CA_ACTIVE;
		in_guimouse = 0;
		Cvar_Set("freelook", "1");
		Key_ClearStates();
		Console(kReleases);
		// Three keys share +forward so that a case can hold down more than a button keeps track
		// of. Scripts name w and b by their ASCII codes, 119 and 98.
		Console("unbindall; bind w +forward; bind UPARROW +forward; bind KP_UPARROW +forward; bind b +attackleft");

		// The server's slot and the client's channel, both fresh.
		memset(&slots[0], 0, sizeof(slots[0]));
		slots[0].state = CS_ACTIVE;
		slots[0].gentity = &entity;
		slots[0].lastUsercmd.serverTime = kServerTime;
		Q_strncpyz(slots[0].name, "Tester", sizeof(slots[0].name));
		Netchan_Setup(NS_SERVER, &slots[0].netchan, svtest::Loopback(), kQport);
		svs.time = kServerTime;
		// Must come before Netchan_Setup, since the channel lies inside clc and would be wiped. It
		// also takes the reliable command counters back to zero.
		memset(&clc, 0, sizeof(clc));
		clc.serverAddress = svtest::Loopback();
		Netchan_Setup(NS_CLIENT, &clc.netchan, clc.serverAddress, kQport);

		// The expected numbers rest on these values: one mouse count turns the view by 5 * 0.022 =
		// 0.11 degrees, and a full yaw rate of 140 degrees a second gives 7 degrees in a 50 ms
		// frame.
		for (const char *set : {"cl_run 0", "m_filter 0", "cl_mouseAccel 0", "sensitivity 5", "m_pitch 0.022",
		                        "m_yaw 0.022", "m_side 0.25", "m_forward 0.25", "m_up 0", "cl_yawspeed 140",
		                        "cl_pitchspeed 140", "cl_anglespeedkey 1.5", "cl_packetdup 0", "cl_nodelta 0",
		                        "cl_maxpackets 30", "cl_showmouserate 0", "cl_showSend 0"}) {
			Console(std::string("set ") + set);
		}
		// Whatever the releases left in the buttons goes into a command
		// that nobody sees.
		com_frameTime = kStartTime;
		CL_CreateNewCommands();
		CL_ClearState();
		// Filled in only after CL_ClearState, so that the clearing cannot undo it.
		cl.serverId = kServerId;
		cl.serverTime = kServerTime;
		memset(camera_offset, 0, sizeof(camera_offset));
		int look, reset;
		// Reading the offset uses up a pending reset, so one left by an earlier case does not show
		// up in this one.
		get_camera_offset(&look, &reset);
		// The next command is measured from here, so a case's first frame covers just its own
		// milliseconds.
		old_com_frameTime = com_frameTime;
		// Setting cvars may have raised the userinfo flag; no case should begin with such a change
		// pending.
		cvar_modifiedFlags &= ~CVAR_USERINFO;
		batches.clear();
		gameCommands.clear();
		// Comes last so that output of the set-up stays out of what the case compares.
		vexltest::StartPrintCapture();
	}

	void TearDown() override { vexltest::StopPrintCapture(); }

	// The next datagram waiting on one side of the loopback.
	static bool NextLoopPacket(netsrc_t side, netadr_t *from, msg_t *msg)
	{
		// The message points into this one buffer, so a packet must be dealt with before the next
		// call overwrites it.
		static byte buffer[MAX_MSGLEN];
		MSG_Init(msg, buffer, sizeof(buffer));
		return NET_GetLoopPacket(side, from, msg);
	}

	static void Drain(netsrc_t side)
	{
		msg_t msg;
		netadr_t from;
		while (NextLoopPacket(side, &from, &msg)) {
		}
	}

	// Runs the text at once, so its effect is in place on return. Semicolons separate several
	// commands in one call.
	static void Console(const std::string &text)
	{
		Cbuf_AddText((text + "\n").c_str());
		Cbuf_Execute(0);
	}

	// The server reads every packet the client has sent; returns their sizes.
	static std::vector<int> Deliver()
	{
		std::vector<int> sizes;
		msg_t msg;
		netadr_t from;
		while (NextLoopPacket(NS_SERVER, &from, &msg)) {
			sizes.push_back(msg.length);
			// Added before the server reads the packet, because RecordThink writes to the last
			// batch. A packet without commands leaves an empty one.
			batches.emplace_back();
			SV_PacketEvent(from, &msg);
		}
		return sizes;
	}

	// One client frame as far as input goes: the clocks advance and the
	// command is built and sent.
	static void Frame(int msec)
	{
		// The three client clocks move together; cl.serverTime and svs.time are left alone.
		com_frameTime += msec;
		cls.frameTime = msec;
		cls.realTime += msec;
		CL_SendCmd();
	}

	// Runs a script of steps separated by '|': "con <text>", "key <key>
	// <down> <ms after the start>", "frame <msec>", "mouse <dx> <dy>",
	// "joy <axis> <value>", "owners <cls.keyOwners>"; each frame's packet
	// goes to the server.
	static void Script(const std::string &script)
	{
		std::istringstream steps(script);
		std::string step;
		while (std::getline(steps, step, '|')) {
			std::istringstream words(step);
			std::string op;
			words >> op;
			int a = 0, b = 0, c = 0;
			if (op == "con") {
				// Skips "con" and the space after it and hands on the rest as it stands, spaces
				// and semicolons included. Only '|' cannot appear in the text.
				Console(step.substr(step.find("con") + 4));
			} else if (op == "key" && words >> a >> b >> c) {
				CL_KeyEvent(a, b, kStartTime + c);
				// A bound key puts its command in the buffer; running it here makes the press
				// count before the next step.
				Cbuf_Execute(0);
			} else if (op == "frame" && words >> a) {
				Frame(a);
				Deliver();
			} else if (op == "mouse" && words >> a >> b) {
				CL_MouseEvent(a, b, 0);
			} else if (op == "joy" && words >> a >> b) {
				CL_JoystickEvent(a, b, 0);
			} else if (op == "owners" && words >> a) {
				cls.keyOwners = a;
			} else {
				// Also reached when a known step has a missing or unreadable number, since the
				// reads are part of the conditions. FAIL leaves Script only, and the caller goes
				// on.
				FAIL() << "bad step: " << step;
			}
		}
	}

	// Every command the server decoded, in order, from all packets.
	static std::vector<usercmd_t> Decoded()
	{
		std::vector<usercmd_t> all;
		for (const auto &batch : batches) {
			all.insert(all.end(), batch.begin(), batch.end());
		}
		return all;
	}
};

TEST_F(ClInput, CommandsFromKeysMouseAndJoystickAsTheServerReadsThem)
{
	struct Case {
		const char *name;
		const char *script;
		std::vector<Cmd> commands;  // one per frame
		// Degrees added up over the whole script. In the pitch row, 132 degrees down and 132 back
		// up cancel to 0.
		float cameraPitch = 0;
		float cameraYaw = 0;
		const char *printed = "";
	};
	// Moves are the held share of the frame times 127, cut to a whole number: w down from 10 to 30
	// ms of 50 gives 0.4 * 127 = 50, and 150 ms of a frame counted as 200 gives 95. Angles are
	// degrees times 65536 / 360: 100 mouse counts make 11 degrees, or 2002. Acceleration adds
	// counts per millisecond to the sensitivity, so 100 counts in 50 ms use 5 + 2 = 7 and give
	// 15.4 degrees; the 0 ms frame is taken as 1 ms, so 10 counts use 15.
	const Case cases[] = {
	    {"a tap shorter than a frame", "key 119 1 10|key 119 0 30|key 98 1 12|key 98 0 14|frame 50|frame 50",
	     {{2, 50}, {}}},
	    {"two keys on one button and a third",
	     "key 119 1 10|key 132 1 20|key 161 1 25|key 119 0 30|frame 50|key 132 0 60|key 161 0 70|frame 50",
	     {{128, 101}, {0, 25}}, 0, 0, "Three keys down for a button!\n"},
	    {"console +forward and -forward", "con +forward|frame 50|con -forward|frame 50|key 119 1 110|con -forward|"
	     "frame 50|key 119 0 160|frame 50",
	     {{0, 127}, {}, {128, 0}, {}}},
	    {"a held key sets bit 7 only without a key owner", "key 119 1 10|frame 50|owners 2|frame 50",
	     {{128, 101}, {0, 127}}},
	    {"run and walk", "frame 50|con +speed|frame 50|con set cl_run 1|frame 50|con -speed|frame 50",
	     {{0}, {8}, {0}, {8}}},
	    {"a 120 degree pitch jump is held to 90", "mouse 0 1200|frame 50|mouse 0 -1200|frame 50",
	     {{0, 0, 0, 0, 16384}, {0, 0, 0, 0, 0}}},
	    {"a 250 ms frame counts as 200", "key 119 1 10|key 119 0 160|frame 250", {{0, 95}}},
	    {"mouse without m_filter", "mouse 100 0|frame 50|frame 50", {{0, 0, 0, 0, 0, -2002}, {0, 0, 0, 0, 0, -2002}},
	     0, -11},
	    {"mouse with m_filter", "con set m_filter 1|mouse 100 0|frame 50|frame 50",
	     {{0, 0, 0, 0, 0, -1001}, {0, 0, 0, 0, 0, -2002}}, 0, -11},
	    {"cl_mouseAccel", "con set cl_mouseAccel 1|mouse 100 0|frame 50", {{0, 0, 0, 0, 0, -2803}}, 0, -15.4f},
	    {"+strafe moves with the mouse, vertical motion twice", "con +strafe|mouse 40 20|frame 50", {{0, -50, 50}},
	     2.2f, -4.4f},
	    {"+cameralook moves only the camera offset", "con +cameralook|mouse 40 20|frame 50", {{}}, 2.2f, -4.4f},
	    {"joystick axes", "joy 0 16384|joy 1 -16384|joy 2 32767|joy 3 -32768|joy 4 32767|joy 5 -32768|frame 50",
	     {{0, 32, 32, 0, 1274, -1274}}},
	    {"joystick speeds past any move", "con set m_side 1e30|con set m_forward -1e30|joy 0 16384|joy 1 -16384|frame 50",
	     {{0, -128, 127}}},
	    {"joystick speeds that are no number",
	     "con set m_side nan|con set m_forward nan|joy 0 16384|joy 1 -16384|frame 50", {{}}},
	    {"two commands in one millisecond", "con set cl_mouseAccel 1|frame 50|mouse 10 0|frame 0",
	     {{}, {0, 0, 0, 0, 0, -600}}, 0, -3.3f},
	};
	for (const Case &c : cases) {
		SetUp();
		Script(c.script);
		const std::vector<usercmd_t> decoded = Decoded();
		// Must stop the test on a mismatch, because the loop below indexes the expected commands
		// by the decoded count.
		ASSERT_EQ(decoded.size(), c.commands.size()) << c.name;
		for (size_t i = 0; i < decoded.size(); i++) {
			EXPECT_EQ(Describe(decoded[i]), Describe(c.commands[i])) << c.name << ", command " << i;
			// The client keeps its commands in a ring with cmdNumber as the newest. With two
			// decoded and cmdNumber at 2, they are compared with slots 1 and 2.
			EXPECT_EQ(memcmp(&decoded[i], &cl.cmds[(cl.cmdNumber - decoded.size() + 1 + i) & CMD_MASK],
			                 sizeof(usercmd_t)),
			          0)
			    << c.name << ": the server read what the client built";
		}
		int look = 0, reset = 0;
		const float *offset = get_camera_offset(&look, &reset);
		EXPECT_NEAR(offset[0], c.cameraPitch, 1e-3) << c.name;
		EXPECT_NEAR(offset[1], c.cameraYaw, 1e-3) << c.name;
		// The whole output is compared, so a row without a text also demands that nothing was
		// printed.
		EXPECT_EQ(captured, c.printed) << c.name;
		TearDown();
	}
}

TEST_F(ClInput, CenterViewAndTheCameraLookState)
{
	cl.snap.ps.delta_angles[PITCH] = 8192;  // 45 degrees
	cl.viewAngles[PITCH] = 30;
	Console("+cameralook; centerview");
	int look = 0, reset = 0;
	get_camera_offset(&look, &reset);
	EXPECT_EQ(look, 1);
	EXPECT_EQ(reset, 1);
	// Centring sets the pitch to the negative of the delta angle, so that the two add up to level:
	// -45 + 45 = 0.
	EXPECT_FLOAT_EQ(cl.viewAngles[PITCH], -45);
	get_camera_offset(&look, &reset);
	EXPECT_EQ(reset, 0) << "the reset is read once";

	// Releasing +mlook centres the view unless freelook is on.
	cl.viewAngles[PITCH] = 30;
	Console("+mlook; -mlook");
	EXPECT_FLOAT_EQ(cl.viewAngles[PITCH], 30);
	// SetUp turned freelook on, which is why the release just before left the pitch at 30.
	Console("set freelook 0; +mlook; -mlook");
	EXPECT_FLOAT_EQ(cl.viewAngles[PITCH], -45);
}

TEST_F(ClInput, FortyPendingCommandsSendTheNewest32)
{
	for (int i = 1; i <= 40; i++) {
		com_frameTime += 10;
		cl.viewAngles[YAW] = (float)i;
		CL_CreateNewCommands();
	}
	// Called directly, after 40 commands were built with no packet between them; Frame would have
	// sent them as it went.
	CL_WritePacket();
	Deliver();
	EXPECT_EQ(captured, "MAX_PACKET_USERCMDS\n");
	const std::vector<usercmd_t> decoded = Decoded();
	ASSERT_EQ(decoded.size(), 32u);
	for (int i = 0; i < 32; i++) {
		// The oldest 8 are dropped, so the first decoded command is the ninth, with yaw 9: 9 *
		// 182.04445 cut to 1638.
		EXPECT_EQ(decoded[i].angles[YAW], (int16_t)(int)((i + 9) * 182.04445)) << i;
	}
}

TEST_F(ClInput, PacketDupRepeatsTheLastPacketsCommands)
{
	Console("set cl_packetdup 2");
	for (int i = 1; i <= 4; i++) {
		cl.viewAngles[YAW] = (float)i;
		Frame(50);
		Deliver();
	}
	std::vector<std::vector<int>> yaws;
	for (const auto &batch : batches) {
		yaws.emplace_back();
		for (const usercmd_t &c : batch) {
			// Rounding undoes the cut made when the angle was packed: 1 degree travels as 182,
			// which divides back to slightly less than 1.
			yaws.back().push_back((int)std::lround(c.angles[YAW] / 182.04445));
		}
	}
	// Each packet carries its new command and those of up to two packets before it, so yaw 1 is
	// gone from the fourth.
	EXPECT_EQ(yaws, (std::vector<std::vector<int>>{{1}, {1, 2}, {1, 2, 3}, {2, 3, 4}}));

	Console("set cl_packetdup 9");
	Frame(50);
	// The limits of 0 and 5 are applied when a frame is sent, not when the cvar is set, so a Frame
	// must come before each check.
	EXPECT_STREQ(Cvar_VariableString("cl_packetdup"), "5");
	Console("set cl_packetdup -1");
	Frame(50);
	EXPECT_STREQ(Cvar_VariableString("cl_packetdup"), "0");
}

TEST_F(ClInput, ReliableCommandsRepeatUntilAcknowledged)
{
	CL_AddReliableCommand("wave");
	Frame(50);
	Drain(NS_SERVER);  // lost on the way
	Frame(50);
	const std::vector<int> withCommand = Deliver();
	EXPECT_EQ(gameCommands, std::vector<std::string>{"wave"});
	EXPECT_EQ(slots[0].lastClientCommand, 1);
	// The client has still not been told of the acknowledgement, so this packet carries the
	// command once more, and the server has to recognise the repeat.
	Frame(50);
	Deliver();
	EXPECT_EQ(gameCommands, std::vector<std::string>{"wave"}) << "run once however often it came";

	clc.reliableAcknowledge = clc.reliableSequence;  // the server's answer
	Frame(50);
	const std::vector<int> without = Deliver();
	ASSERT_EQ(withCommand.size(), 1u);
	ASSERT_EQ(without.size(), 1u);
	// The two packets otherwise hold the same things, so the difference is the command alone: one
	// opcode byte, four for its number and "wave" with its closing zero.
	EXPECT_EQ(withCommand[0] - without[0], 1 + 4 + 5) << "opcode, number and \"wave\"";
}

TEST_F(ClInput, LongReliableCommandsSpreadOverPackets)
{
	// 64 commands of 1000 characters do not fit one message.
	const std::string text = "say " + std::string(996, 'x');
	for (int i = 0; i < 64; i++) {
		CL_AddReliableCommand(text.c_str());
	}
	for (int i = 0; i < 4 && slots[0].lastClientCommand < 64; i++) {
		Frame(50);
		Deliver();
		// Plays the server's answer, so that the next packet starts with the first command that
		// has not arrived.
		clc.reliableAcknowledge = slots[0].lastClientCommand;
	}
	EXPECT_EQ(slots[0].lastClientCommand, 64);
	EXPECT_EQ(gameCommands.size(), 64u);
}

TEST_F(ClInput, DeltaOrNoDelta)
{
	struct Case {
		const char *name;
		bool nodelta;
		bool snapValid;
		bool demoWaiting;
		int snapMessageNum;
		int deltaMessage;  // what the server keeps: -1 for no delta
	};
	const Case cases[] = {
	    {"delta against the last snapshot", false, true, false, 0, 0},
	    {"cl_nodelta", true, true, false, 0, -1},
	    {"no valid snapshot", false, false, false, 0, -1},
	    {"waiting for a demo's first delta", false, true, true, 0, -1},
	    {"a snapshot older than the last message", false, true, false, 5, -1},
	};
	for (const Case &c : cases) {
		SetUp();
		Console(c.nodelta ? "set cl_nodelta 1" : "set cl_nodelta 0");
		cl.snap.valid = c.snapValid;
		// SetUp zeroed clc, so a snapshot numbered 0 is accepted as the base for a delta while one
		// numbered 5 is turned down.
		cl.snap.messageNum = c.snapMessageNum;
		clc.demoWaiting = c.demoWaiting;
		// A value no row expects, so a match proves that the packet set the field.
		slots[0].deltaMessage = 12345;
		Frame(50);
		Deliver();
		ASSERT_EQ(Decoded().size(), 1u) << c.name;
		EXPECT_EQ(slots[0].deltaMessage, c.deltaMessage) << c.name;
		TearDown();
	}
}

TEST_F(ClInput, PacketPacing)
{
	struct Case {
		const char *name;
		const char *address;  // "" for the loopback
		connectionState_t state;
		const char *maxPackets;
		const char *maxPacketsAfter;
		int gap;  // milliseconds between packets
	};
	// For remote rows the gap is 1000 divided by the clamped rate in whole milliseconds: 1000 / 30
	// = 33, 5 is raised to 15 for 66, and 200 is lowered to 100 for 10. The loopback sends each
	// frame, and a connecting client sends once a second whatever the cvar says.
	const Case cases[] = {
	    {"remote, cl_maxpackets 30", "198.51.100.7", CA_ACTIVE, "30", "30", 33},
	    {"remote, cl_maxpackets 5", "198.51.100.7", CA_ACTIVE, "5", "15", 66},
	    {"remote, cl_maxpackets 200", "198.51.100.7", CA_PRIMED, "200", "100", 10},
	    {"loopback", "", CA_ACTIVE, "30", "30", 1},
	    {"connecting", "", CA_CONNECTED, "30", "30", 1000},
	};
	for (const Case &c : cases) {
		SetUp();
		cls.state = c.state;
		if (c.address[0]) {
			NET_StringToAdr(c.address, &clc.serverAddress);
			// SetUp opened the channel to the loopback, so it has to be opened again for the new
			// address.
			Netchan_Setup(NS_CLIENT, &clc.netchan, clc.serverAddress, kQport);
		}
		Console(std::string("set cl_maxpackets ") + c.maxPackets);
		clc.lastPacketSentTime = cls.realTime;
		std::vector<int> sent;
		// Long enough for the slowest row, which needs two packets 1000 ms apart to have a gap to
		// measure.
		for (int t = 1; t <= 2100; t++) {
			const int before = clc.netchan.outgoingSequence;
			Frame(1);
			// The sequence number tells of a sent packet even for a remote address, where nothing
			// arrives on the loopback.
			if (clc.netchan.outgoingSequence != before) {
				sent.push_back(cls.realTime);
			}
			Drain(NS_SERVER);
		}
		ASSERT_GE(sent.size(), 2u) << c.name;
		for (size_t i = 1; i < sent.size(); i++) {
			EXPECT_EQ(sent[i] - sent[i - 1], c.gap) << c.name << ", packet " << i;
		}
		EXPECT_STREQ(Cvar_VariableString("cl_maxpackets"), c.maxPacketsAfter) << c.name;
		TearDown();
	}
}

TEST_F(ClInput, ConnectingPacketsCarryNoMove)
{
	cls.state = CA_CONNECTED;
	// A full second, the gap kept while connecting, so that a packet is due.
	Frame(1000);
	const std::vector<int> sizes = Deliver();
	ASSERT_EQ(sizes.size(), 1u);
	EXPECT_EQ(sizes[0], 4 + 2 + 12) << "channel header and the three acknowledgements only";
	EXPECT_EQ(cl.cmdNumber, 0);
	EXPECT_EQ(captured.find("WARNING"), std::string::npos) << captured;
}

TEST_F(ClInput, HostileInput)
{
	// Axes run from 0 to 5, so these are the nearest numbers outside on either side.
	EXPECT_EQ(vexltest::DropError([] { CL_JoystickEvent(6, 0, 0); }), "CL_JoystickEvent: bad axis 6");
	EXPECT_EQ(vexltest::DropError([] { CL_JoystickEvent(-1, 0, 0); }), "CL_JoystickEvent: bad axis -1");

	// A flood of huge motions in one frame saturates instead of wrapping.
	for (int i = 0; i < 10000; i++) {
		CL_MouseEvent(1 << 30, -(1 << 30), 0);
	}
	// Two motions of 2^30 already make 2^31, one past INT_MAX; downwards the second lands exactly
	// on INT_MIN and the third would pass it.
	EXPECT_EQ(cl.mouseDx[cl.mouseIndex], INT_MAX);
	EXPECT_EQ(cl.mouseDy[cl.mouseIndex], INT_MIN);
	Console("+strafe");
	Frame(50);
	Deliver();
	const std::vector<usercmd_t> decoded = Decoded();
	ASSERT_EQ(decoded.size(), 1u);
	EXPECT_EQ(decoded[0].rightmove, 127);
	// Upward motion is negative and moves forward, so both moves end at the positive limit of a
	// signed byte.
	EXPECT_EQ(decoded[0].forwardmove, 127);

	// Press and release times from a configuration line, as far apart as
	// they can be.
	Console("-strafe; +back 5 -2147483647; -back 5 2147483647; +forward 6 -2147483647");
	Frame(50);
	Deliver();
	ASSERT_EQ(Decoded().size(), 2u);
	// Index 1 is this frame's command, as index 0 came from the mouse flood. Forward and back
	// cancel to 0.
	EXPECT_EQ(Decoded()[1].forwardmove, 0) << "both held the whole command";

	// The UI cursor stays on the screen.
	cls.glconfig.vidWidth = 640;
	cls.glconfig.vidHeight = 480;
	// From here on motion drives the UI cursor instead of the view.
	IN_MouseOn();
	for (int i = 0; i < 10000; i++) {
		CL_MouseEvent(INT_MAX, INT_MIN, 0);
	}
	int x = -1, y = -1;
	CL_GetMouseState(&x, &y, nullptr);
	// The right-hand limit is the screen width itself, 640 and not 639.
	EXPECT_EQ(x, 640);
	EXPECT_EQ(y, 0);
	IN_MouseOff();
}

}  // namespace
