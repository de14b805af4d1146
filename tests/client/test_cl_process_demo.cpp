// Demos with the engine binary: a walk recorded over the loopback and read
// back by an independent reader, played as a time demo and at the recorded
// pace; automatic and refused names; crafted demos that each end in their message
// or drop error and leave the client clean for the next.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "client/cg_public.h"
#include "support_demo.h"
#include "support_process.h"
#include "tests/support/server_messages.h"
#include "tests/support/wave_file.h"

namespace {

using vexltest::Entity;
using vexltest::EntityChange;
using vexltest::ServerMessage;
using vexltest::SnapshotFields;

// What the independent reader makes of a demo file.
std::string ReadDemo(const std::string &path)
{
	const std::string command = std::string(VEXL_PYTHON) + " " + VEXL_FIXTURES + "/dm3_reader.py " + path;
	FILE *p = popen(command.c_str(), "r");
	std::string out;
	char chunk[4096];
	size_t got;
	while (p && (got = fread(chunk, 1, sizeof(chunk), p)) > 0) {
		out.append(chunk, got);
	}
	if (p) {
		pclose(p);
	}
	return out;
}

// The x of every "server origin" line the module printed.
std::vector<float> ServerOrigins(const std::string &out)
{
	std::vector<float> xs;
	const std::regex line("server origin: (-?[0-9.]+) ");
	for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
		xs.push_back(std::stof((*it)[1]));
	}
	return xs;
}

TEST(ClDemo, AWalkIsRecordedReadBackAndPlayed)
{
	vexltest::EngineLaunch launch = Launch({"+set", "net_port", std::to_string(FreeUdpPort()), "+set",
	                                        "g_syncronousClients", "1", "+exec", "walk.cfg", "+map", "demo"});
	launch.files = {
	    {kDemos + "demo0000.dm3", "x"},
	    {kDemos + "demo0001.dm3", "x"},
	    {kDemos + "demo0002.dm3", "x"},
	    {kGameDir + "walk.cfg", "set activeAction \"exec record.cfg\"\n"},
	    {kGameDir + "record.cfg",
	     "record ../x\nrecord /tmp/x\nrecord a\\b\nrecord c:x\nrecord a b\nstoprecord\n"
	     "record\nrecord\nstoprecord\n"
	     // Long enough for several snapshots also where a loaded machine
	     // makes each frame slow.
	     "record e2e\ncg_dumpsnap\n+forward\nwait 1500\n-forward\nwait 500\ncg_dumpsnap\nstoprecord\nquit\n"},
	};
	vexltest::EngineProcess game;
	ASSERT_TRUE(game.Start(launch, "cldemo"));
	ASSERT_TRUE(game.Wait(90000));
	EXPECT_EQ(game.Status(), 0);
	const std::string out = game.Log("out.txt");

	EXPECT_EQ(Count(out, "Demo names are one file name: no \"..\", '/', '\\' or ':'.\n"), 4u) << out;
	EXPECT_EQ(Count(out, "record <demoname>\n"), 1u) << out;
	EXPECT_EQ(Count(out, "Not recording a demo.\n"), 1u) << out;
	EXPECT_NE(out.find("recording to demos/demo0003.dm3.\nAlready recording.\nStopped demo.\n"), std::string::npos)
	    << out;
	EXPECT_NE(out.find("recording to demos/e2e.dm3.\n"), std::string::npos) << out;

	// A game state first (no baseline of entity 0), rising sequences, the
	// end marker last.
	const std::string demo = game.Home() + "/" + kDemos + "e2e.dm3";
	std::istringstream records(ReadDemo(demo));
	std::string first, gamestate, line, last;
	std::getline(records, first);
	std::getline(records, gamestate);
	EXPECT_TRUE(std::regex_match(first, std::regex("[0-9]+ [0-9]+ 2"))) << first;
	int configstrings = -1, baseline = -1;
	ASSERT_EQ(sscanf(gamestate.c_str(), "gamestate %d %d", &configstrings, &baseline), 2) << gamestate;
	EXPECT_GT(configstrings, 1);
	EXPECT_GT(baseline, 0);
	int previous = atoi(first.c_str()), snapshots = 0;
	while (std::getline(records, line)) {
		last = line;
		if (line.rfind("end", 0) == 0) {
			break;
		}
		const int sequence = atoi(line.c_str());
		EXPECT_GT(sequence, previous) << line;
		previous = sequence;
		snapshots++;
	}
	EXPECT_EQ(last, "end -1 -1");
	EXPECT_GT(snapshots, 5);
	// "activeAction" walked the player; prediction ends where the server
	// put it.
	const std::vector<float> walked = ServerOrigins(out);
	ASSERT_EQ(walked.size(), 2u) << out;
	EXPECT_GT(walked[1], walked[0] + 50) << out;
	std::smatch origins;
	const std::string lastDump = out.substr(out.rfind("predicted origin:"));
	ASSERT_TRUE(std::regex_search(lastDump, origins,
	                              std::regex("predicted origin: (.*)\nserver origin: (.*)\n")));
	EXPECT_EQ(origins[1], origins[2]);

	// Played as a time demo: the frame rate, then "nextdemo".
	const std::string recorded = vexltest::ReadText(demo);
	vexltest::EngineLaunch timed = Launch({"+set", "timedemo", "1", "+set", "nextdemo", "quit", "+demo", "e2e"});
	timed.files = {{kDemos + "e2e.dm3", recorded}};
	vexltest::EngineProcess timedemo;
	ASSERT_TRUE(timedemo.Start(timed, "cldemo"));
	ASSERT_TRUE(timedemo.Wait(60000));
	EXPECT_EQ(timedemo.Status(), 0);
	EXPECT_TRUE(std::regex_search(timedemo.Log("out.txt"), std::regex("\n[0-9]+ frames, [0-9]+\\.[0-9] seconds: "
	                                                                  "[0-9]+\\.[0-9] fps\n")))
	    << timedemo.Log("out.txt");

	// At the recorded pace the module sees the walk again, to where it
	// ended: a look a frame and a tenth of a second after the one before,
	// for longer than the walk and the stand after it were recorded. (Timed
	// waits alone would all pass in one long frame.)
	std::string looks;
	for (int look = 0; look < 40; look++) {
		looks += "cg_dumpsnap\nwait\nwait 100\n";
	}
	vexltest::EngineLaunch paced = Launch({"+set", "nextdemo", "quit", "+exec", "watch.cfg", "+demo", "e2e"});
	paced.files = {{kDemos + "e2e.dm3", recorded},
	               {kGameDir + "watch.cfg", "set activeAction \"exec looks.cfg\"\n"},
	               {kGameDir + "looks.cfg", looks}};
	vexltest::EngineProcess player;
	ASSERT_TRUE(player.Start(paced, "cldemo"));
	ASSERT_TRUE(player.Wait(60000));
	EXPECT_EQ(player.Status(), 0);
	const std::vector<float> played = ServerOrigins(player.Log("out.txt"));
	ASSERT_GE(played.size(), 2u) << player.Log("out.txt");
	for (size_t i = 1; i < played.size(); i++) {
		EXPECT_GE(played[i], played[i - 1]) << i;
	}
	EXPECT_EQ(played.back(), walked.back()) << player.Log("out.txt");
}

// A level the module can load, with baselines (the null state) for the
// entities its snapshots bring.
ServerMessage Gamestate(std::vector<std::pair<int, std::string>> extra = {}, int baselines = 0)
{
	std::vector<std::pair<int, std::string>> configstrings = {{0, "\\mapname\\demo"}, {1, "\\sv_serverid\\7"}};
	configstrings.insert(configstrings.end(), extra.begin(), extra.end());
	std::vector<entityState_t> states;
	for (int number = 1; number <= baselines; number++) {
		states.push_back(Entity(number));
	}
	ServerMessage m;
	m.Gamestate(0, configstrings, states);
	return m;
}

ServerMessage Snapshot(int serverTime, const std::vector<EntityChange> &entities = {}, int deltaBack = 0,
                       int areaBytes = 0)
{
	SnapshotFields f;
	f.serverTime = serverTime;
	f.deltaBack = deltaBack;
	f.areaBytes = areaBytes;
	f.entities = entities;
	ServerMessage m;
	m.Snapshot(f);
	return m;
}

// The game state and a first snapshot at 1000 ms as records 1 and 2.
std::string Start(ServerMessage gamestate)
{
	ServerMessage first = Snapshot(1000);
	return Record(1, gamestate) + Record(2, first);
}

std::string Level(ServerMessage gamestate, const std::string &more = "")
{
	return Start(std::move(gamestate)) + more + kEnd;
}

// Entities changed from their baselines, kept alive for the writer.
struct Entities {
	std::vector<entityState_t> from, to;
	std::vector<EntityChange> Changes() const
	{
		std::vector<EntityChange> changes;
		for (size_t i = 0; i < to.size(); i++) {
			changes.push_back({&from[i], &to[i]});
		}
		return changes;
	}
	void Add(int number, int parent)
	{
		from.push_back(Entity(number));
		to.push_back(Entity(number, (float)number, parent));
	}
};

// A demo played to its end, whose "nextdemo" connects to nothing, leaves
// the main menu on the screen (its fill, main.urc's bgfill 0.1 0.2 0.4),
// not a black one, and without "Back to game" (at 300, 168), as there is
// no game to go back to. The picture is taken a second after the end.
TEST(ClDemo, AFinishedDemoLeavesTheMainMenuOnScreen)
{
	ServerMessage later = Snapshot(1050);
	vexltest::EngineLaunch launch = Launch({"+set", "r_texturebits", "32", "+exec", "ended.cfg"});
	launch.files = {{kDemos + "short.dm3", Level(Gamestate(), Record(3, later))},
	                // A developer gets the console instead of the menu.
	                {kGameDir + "ended.cfg", "set developer 0\nset nextdemo \"exec shot.cfg\"\ndemo short\n"},
	                {kGameDir + "shot.cfg", "wait 1000\nclientinfo\nscreenshot ended\nwait 1000\nquit\n"}};
	vexltest::EngineProcess game;
	ASSERT_TRUE(game.Start(launch, "cldemo"));
	ASSERT_TRUE(game.Wait(90000));
	EXPECT_EQ(game.Status(), 0);
	const std::string out = game.Log("out.txt");
	ASSERT_NE(out.find("CL_InitCGame: "), std::string::npos) << out;
	EXPECT_NE(out.find("state: 1\n"), std::string::npos) << out;
	Screenshot shot;
	ASSERT_TRUE(shot.Load(game.Home(), "ended.tga")) << out;
	const int want[3] = {26, 51, 102};
	for (const auto &[x, y] : {std::pair{40, 200}, std::pair{300, 168}}) {
		const std::array<int, 3> fill = shot.At(x * shot.width / 640, y * shot.height / 480);
		for (int c = 0; c < 3; c++) {
			EXPECT_NEAR(fill[c], want[c], 2) << x << "," << y << " channel " << c;
		}
	}
}

// A crafted demo: the file written as demos/<name>.dm3 (none when the name
// is empty), the command that plays it once "nextdemo" is set to echo the
// name, and what it ends in.
struct CraftedDemo {
	const char *name;
	std::string file;
	std::string command;
	std::string expected;
};

// The crafted demos by what they spoil. Each kind is a game of its own
// that plays its demos in turn, so that each leaves the client clean for
// the next.
std::vector<CraftedDemo> LengthDemos()
{
	ServerMessage cut = Snapshot(1050);
	const std::string cutRecord = Record(3, cut);
	return {
	    {"lenm2", Int32(1) + Int32(-2), "demo lenm2", "ERROR: CL_ReadDemoMessage: demoMsglen < 0\n"},
	    {"lenbig", Int32(1) + Int32(49153), "demo lenbig", "ERROR: CL_ReadDemoMessage: demoMsglen > MAX_MSGLEN\n"},
	    {"cut", Start(Gamestate()) + cutRecord.substr(0, cutRecord.size() - 2), "demo cut",
	     "Demo file was truncated.\nCL_NextDemo: echo next after cut\n"},
	};
}

std::vector<CraftedDemo> GameStateDemos()
{
	// Game-state characters: 1 for the empty string, then each string
	// with its zero. Strings are at most 1023 long: fifteen of 1000 and
	// the rest fill exactly 16000.
	std::vector<std::pair<int, std::string>> fits, over;
	for (int i = 0; i < 15; i++) {
		fits.push_back({2 + i, std::string(1000, 'a')});
	}
	over = fits;
	const int used = 1 + (int)strlen("\\mapname\\demo") + 1 + (int)strlen("\\sv_serverid\\7") + 1 + 15 * 1001;
	fits.push_back({17, std::string((size_t)(16000 - used - 1), 'b')});
	over.push_back({17, std::string((size_t)(16000 - used), 'b')});
	return {
	    {"cs1200", Level(Gamestate({{1200, "x"}})), "demo cs1200", "ERROR: configstring > MAX_CONFIGSTRINGS\n"},
	    {"fits", Level(Gamestate(fits)), "demo fits", "CL_InitCGame: "},
	    {"over", Level(Gamestate(over)), "demo over", "ERROR: MAX_GAMESTATE_CHARS exceeded\n"},
	};
}

std::vector<CraftedDemo> SnapshotDemos()
{
	ServerMessage snap34 = Snapshot(1050), tooOld = Snapshot(1100, {}, 33), mask40 = Snapshot(1050, {}, 0, 40);
	// Every parent has the next number: each child comes before its parent.
	Entities chain, many;
	for (int number = 20; number <= 29; number++) {
		chain.Add(number, number == 29 ? ENTITYNUM_NONE : number + 1);
	}
	for (int number = 1; number <= 300; number++) {
		many.Add(number, ENTITYNUM_NONE);
	}
	ServerMessage chainSnap = Snapshot(1050, chain.Changes()), manySnap = Snapshot(1050, many.Changes());
	return {
	    {"old", Level(Gamestate(), Record(34, snap34) + Record(35, tooOld)), "demo old", "Delta frame too old.\n"},
	    {"chain", Level(Gamestate({}, 29), Record(3, chainSnap)), "demo chain",
	     "CL_GetSnapshot: entity 20 with parent 21 and model '' at 20.00 0.00 0.00, could not find parent.\n"},
	    {"many", Level(Gamestate({}, 300), Record(3, manySnap)), "demo many",
	     "CL_GetSnapshot: truncated 300 entities to 256\n"},
	    {"mask", Level(Gamestate(), Record(3, mask40)), "demo mask",
	     "ERROR: CL_ParseSnapshot: Invalid size 40 for areamask.\n"},
	};
}

std::vector<CraftedDemo> RangeEndDemos()
{
	// Message numbers and server times at the ends of their range.
	ServerMessage last1 = Snapshot(1050), last2 = Snapshot(1100), below = Snapshot(1150);
	ServerMessage gsMin = Gamestate(), timeMin = Snapshot(INT_MIN), gsMax = Gamestate(),
	              nearMax = Snapshot(INT_MAX - 100), timeMax = Snapshot(INT_MAX);
	return {
	    {"seqends", Level(Gamestate(), Record(INT_MAX, last1) + Record(INT_MAX, last2) + Record(INT_MIN, below)),
	     "demo seqends", "ERROR: CL_ParseSnapshot: bad message number -2147483648\n"},
	    {"timemin", Record(1, gsMin) + Record(2, timeMin) + kEnd, "demo timemin",
	     "ERROR: CL_SetCGameTime: server time out of range\n"},
	    {"timemax", Record(1, gsMax) + Record(2, nearMax) + Record(3, timeMax) + kEnd, "demo timemax",
	     "CL_NextDemo: echo next after timemax\n"},
	};
}

std::vector<CraftedDemo> NameDemos()
{
	return {
	    {"empty", "", "demo empty", "CL_NextDemo: echo next after empty\n"},
	    {"named.dm3.v2", Level(Gamestate()), "demo named.dm3.v2", "CL_NextDemo: echo next after named.dm3.v2\n"},
	    {"", "", "demo absent", "ERROR: couldn't open demos/absent.dm3\n"},
	};
}

struct CraftedKind {
	const char *name;
	std::vector<CraftedDemo> (*demos)();
};

void PrintTo(const CraftedKind &kind, std::ostream *os)
{
	*os << kind.name;
}

class ClDemoCrafted : public testing::TestWithParam<CraftedKind> {};

TEST_P(ClDemoCrafted, CraftedDemosEndInTheirMessagesAndLeaveTheClientClean)
{
	const std::vector<CraftedDemo> cases = GetParam().demos();
	// A timed wait counts the whole frame it is set in, up to the 5000 ms a
	// frame counts without a local server, and loading a demo's level takes
	// a few long frames on a busy machine: one long wait would end with the
	// load, before the demo has played. Short waits, each set in a frame of
	// its own (two bare waits end a frame), lose one each to a long frame
	// and leave the demo seconds of its own clock, so that each demo ends
	// before the next.
	std::string pause;
	for (int i = 0; i < 6; i++) {
		pause += "wait 1000\nwait\nwait\n";
	}
	vexltest::EngineLaunch launch = Launch({"+exec", "cases.cfg"});
	std::string script;
	for (const CraftedDemo &c : cases) {
		if (c.name[0]) {
			const std::string file = std::string(c.name) + (strstr(c.name, ".dm3") ? "" : ".dm3");
			launch.files.push_back({kDemos + file, c.file});
		}
		script += "echo ==" + c.command + "==\nset nextdemo \"echo next after " + c.name + "\"\n" + c.command +
		          "\n" + pause + "clientinfo\n";
	}
	launch.files.push_back({kGameDir + "cases.cfg", script + "echo ==end==\nquit\n"});
	vexltest::EngineProcess game;
	ASSERT_TRUE(game.Start(launch, "cldemo"));
	ASSERT_TRUE(game.Wait(240000));
	EXPECT_EQ(game.Status(), 0);
	const std::string out = game.Log("out.txt");
	for (size_t i = 0; i < cases.size(); i++) {
		const std::string next = i + 1 < cases.size() ? cases[i + 1].command : "end";
		const size_t from = out.find("==" + cases[i].command + "==");
		const size_t to = out.find("==" + next + "==");
		ASSERT_NE(from, std::string::npos) << out;
		const std::string section = out.substr(from, to - from);
		EXPECT_NE(section.find(cases[i].expected), std::string::npos) << cases[i].name << "\n" << section;
		EXPECT_NE(section.find("state: 1\n"), std::string::npos) << cases[i].name << "\n" << section;
	}
}

INSTANTIATE_TEST_SUITE_P(Kinds, ClDemoCrafted,
                         testing::Values(CraftedKind{"Lengths", LengthDemos}, CraftedKind{"GameStates", GameStateDemos},
                                         CraftedKind{"Snapshots", SnapshotDemos},
                                         CraftedKind{"RangeEnds", RangeEndDemos}, CraftedKind{"Names", NameDemos}),
                         [](const testing::TestParamInfo<CraftedKind> &info) { return std::string(info.param.name); });

// The recorded player of the "first" demo stands in the middle of the west
// room facing the doorway, turns right to the south wall in the first
// quarter of a second and stands on; the demo's first snapshot, and one 1.5
// seconds in, each sound a tone at the player.
constexpr int kFirstTime = 1000, kTurnMs = 250, kLaterSoundTime = 2500;
constexpr float kStartYaw = 0, kTurnedYaw = -90;
constexpr float kStand[3] = {-128, 0, 1};

float RecordedYaw(int time)
{
	return kStartYaw + (kTurnedYaw - kStartYaw) * std::clamp((float)(time - kFirstTime) / kTurnMs, 0.0f, 1.0f);
}

std::string FirstSecondDemo()
{
	ServerMessage gamestate = Gamestate({{CSTR_SOUNDS + 1, "sound/tone_high.wav"}});
	std::string file = Record(1, gamestate);
	for (int k = 0; k < 400; k++) {
		SnapshotFields f;
		f.serverTime = kFirstTime + 50 * k;
		VectorCopy(kStand, f.ps.origin);
		f.ps.viewheight = 90;
		f.ps.viewangles[1] = RecordedYaw(f.serverTime);
		if (f.serverTime == kFirstTime || f.serverTime == kLaterSoundTime) {
			f.sounds = {serverSound_t{{kStand[0], kStand[1], kStand[2]}, 0, 0, 1, {0, 0}, -1.0f, -1.0f, 0}};
		}
		ServerMessage m;
		m.Snapshot(f);
		file += Record(2 + k, m);
	}
	return file + kEnd;
}

// The stretches of the wave file's left channel where something sounds,
// apart by more than a twentieth of a second of silence: their first frame,
// length, loudest sample and sign changes.
struct Sounded {
	size_t first = 0, length = 0;
	int peak = 0, crossings = 0;
};

std::vector<Sounded> SoundedStretches(const vexltest::WaveSound &wave)
{
	std::vector<Sounded> stretches;
	size_t quiet = SIZE_MAX;
	int sign = 0;
	for (size_t frame = 0; frame < wave.Frames(); frame++) {
		const int left = wave.samples[frame * (size_t)wave.channels];
		if (std::abs(left) < 64) {
			quiet = quiet == SIZE_MAX ? 0 : quiet + 1;
			continue;
		}
		if (quiet > 2205) {
			stretches.push_back({frame, 0, 0, 0});
			sign = 0;
		}
		quiet = 0;
		Sounded &s = stretches.back();
		s.length = frame + 1 - s.first;
		s.peak = std::max(s.peak, std::abs(left));
		s.crossings += sign && (left > 0) != (sign > 0);
		sign = left;
	}
	return stretches;
}

// A demo started from the command line shows and sounds from its first
// snapshot, though the frame that draws it first is long: the engine's
// start under the sanitizers with Mesa's first drawing of the level (the
// frame's length is proven from the engine's own print of it). Each frame
// after it dumps what it drew, to the end of the turn; a shot of the first
// frame and one of the stand after the turn show the view drawn turning;
// the wave file holds the first snapshot's tone once, as loud as the later
// one's.
TEST(ClDemo, ADemoStartedFromTheCommandLineShowsAndSoundsItsFirstSecond)
{
	// The command buffer runs twice a frame: two waits are a frame.
	std::string watch = "echo shot\ncg_dumpsnap\nscreenshot silent\n";
	for (int i = 0; i < 30; i++) {
		watch += "wait\nwait\ncg_dumpsnap\n";
	}
	watch += "wait 2000\necho shot\ncg_dumpsnap\nscreenshot silent\nquit\n";
	vexltest::EngineLaunch launch = Launch({"+set", "s_khz", "44", "+set", "com_speeds", "1", "+set",
	                                        "activeAction", "exec watch.cfg", "+demo", "first"});
	launch.files = {{kDemos + "first.dm3", FirstSecondDemo()},
	                {".openalrc", "(define devices '(waveout))\n"},
	                {kGameDir + "watch.cfg", watch}};
	vexltest::EngineProcess game;
	ASSERT_TRUE(game.Start(launch, "cldemo"));
	ASSERT_TRUE(game.Wait(120000));
	EXPECT_EQ(game.Status(), 0);
	const std::string out = game.Log("out.txt");

	// The premise: the frame that drew the first snapshot took longer than
	// the turn.
	const size_t first = out.find("\nshot");
	ASSERT_NE(first, std::string::npos) << out;
	const size_t speeds = out.rfind("\nframe:", first);
	ASSERT_NE(speeds, std::string::npos) << out;
	int frame = 0, longest = 0;
	ASSERT_EQ(sscanf(out.c_str() + speeds, "\nframe:%d all:%d", &frame, &longest), 2);
	ASSERT_GT(longest, kTurnMs + 50) << "the first frame of the demo was not long: " << out.substr(speeds, 80);

	const std::vector<PlayerDump> shown = PlayerDumps(out);
	ASSERT_GE(shown.size(), 3u) << out;
	// Every frame drew the recorded view of the snapshot it showed.
	for (const PlayerDump &d : shown) {
		SCOPED_TRACE("at " + std::to_string(d.time));
		const float recorded[3] = {0, RecordedYaw(d.time), 0};
		EXPECT_TRUE(SameAngles(d.view, recorded, 0.05f) && SameAngles(d.angles, recorded, 0.05f))
		    << Triple(d.view) << " drawn, " << Triple(d.angles) << " in the snapshot";
	}
	// The first frame shows the demo's start, a frame after it the turn
	// under way, the last the view turned.
	EXPECT_LE(shown.front().time, kFirstTime + 50);
	EXPECT_TRUE(std::any_of(shown.begin() + 1, shown.end(), [](const PlayerDump &d) {
		return d.angles[1] < kStartYaw - 1 && d.angles[1] > kTurnedYaw + 1;
	})) << "no frame drawn in the turn; the second shows the snapshot at " << shown[1].time;
	EXPECT_NEAR(shown.back().angles[1], kTurnedYaw, 0.05f);
	ASSERT_TRUE(shown.front().shot && shown.back().shot);
	Screenshot before, after;
	ASSERT_TRUE(before.Load(game.Home(), "shot0000.tga"));
	ASSERT_TRUE(after.Load(game.Home(), "shot0001.tga"));
	int points = 0, differing = 0;
	for (int y = 40; y < 440; y += 20) {
		for (int x = 10; x < 640; x += 20) {
			const int sx = x * before.width / 640, sy = y * before.height / 480;
			points++;
			differing += !ColoursNear(before.At(sx, sy), after.At(sx, sy));
		}
	}
	EXPECT_GT(differing, points / 4) << "of " << points << " points differ after the turn";

	// Two tones of a tenth of a second near 441 Hz (a sign change every 50
	// frames), alike in loudness.
	const vexltest::WaveSound wave =
	    vexltest::ReadWave(vexltest::EngineWaveFile(game.Home()), vexltest::WaveFile::Finished);
	ASSERT_NE(wave.header.find("channels=2 rate=44100"), std::string::npos) << wave.header;
	const std::vector<Sounded> tones = SoundedStretches(wave);
	ASSERT_EQ(tones.size(), 2u) << "sounds in the wave file";
	for (const Sounded &t : tones) {
		SCOPED_TRACE("the tone at frame " + std::to_string(t.first));
		EXPECT_NEAR(t.length, 4410, 200);
		EXPECT_NEAR(t.crossings, 88, 4);
	}
	EXPECT_NEAR(tones[0].peak, tones[1].peak, tones[1].peak / 10);
}

}  // namespace
