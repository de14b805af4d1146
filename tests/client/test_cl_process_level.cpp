// The engine on the demo map with the network traces on: each snapshot's
// line, the clock's corrections, the zone walked at the end of each level's
// registration, a second "map demo" that takes the client back through
// loading to the game, and a block written past its end, found by that walk
// or by quit's clean-up.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "common/memory.h"
#include "tests/client/support_process.h"

namespace {

const std::string kGameDir = ".brem/vexl2/vexl/";

// The delta number of each snapshot line in text.
std::vector<int> Deltas(const std::string &text)
{
	std::vector<int> deltas;
	const std::regex line("   snapshot:([0-9]+)  delta:(-?[0-9]+)  ping:(-?[0-9]+)\n");
	for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
		deltas.push_back(std::stoi((*it)[2]));
	}
	return deltas;
}

TEST(ClProcessLevel, ShowsSnapshotsAndComesBackToTheGameAfterASecondMap)
{
	// Developer 2: the level at which the walk of the zone reports itself.
	vexltest::EngineLaunch launch = Launch({"+set", "developer", "2", "+set", "cl_shownet", "3", "+set",
	                                        "cl_showTimeDelta", "1", "+exec", "level.cfg", "+map", "demo"});
	// Active on the first level: the state, then the same map again and
	// the state at once; active again: the state, marked.
	launch.files = {
	    {kGameDir + "level.cfg", "set activeAction \"exec again.cfg\"\n"},
	    {kGameDir + "again.cfg",
	     "wait 2000\nclientinfo\nset activeAction \"exec back.cfg\"\necho second map\nmap demo\nclientinfo\n"},
	    {kGameDir + "back.cfg", "wait 1000\necho back in the game\nclientinfo\n"},
	};
	vexltest::EngineProcess game;
	ASSERT_TRUE(game.Start(launch, "cllevel"));
	ASSERT_TRUE(WaitForText(game, "back in the game", 90000)) << game.Log("out.txt");
	std::string out;
	for (int waited = 0; waited < 30000; waited += 50) {
		out = game.Log("out.txt");
		if (out.find("state: ", out.find("back in the game")) != std::string::npos) {
			break;
		}
		usleep(50 * 1000);
	}
	game.Signal(SIGTERM);
	ASSERT_TRUE(game.Wait(30000));
	EXPECT_EQ(game.Status(), 0);
	out = game.Log("out.txt");

	const size_t second = out.find("second map");
	const size_t back = out.find("back in the game");
	ASSERT_NE(second, std::string::npos) << out;
	ASSERT_LT(second, back) << out;
	const std::string first = out.substr(0, second), reload = out.substr(second, back - second),
	                  again = out.substr(back);

	// Each level starts the module; the clock's trace puts its number at
	// the start of a line, before whatever is printed next.
	EXPECT_NE(first.find("CL_InitCGame: "), std::string::npos) << out;
	EXPECT_NE(reload.find("CL_InitCGame: "), std::string::npos) << out;
	EXPECT_NE(first.find("state: 8\n"), std::string::npos) << out;
	EXPECT_TRUE(std::regex_search(first, std::regex("\n-?[0-9]+ "))) << out;

	// The map command leaves the client connected to the new level; it
	// comes back to the game.
	EXPECT_NE(reload.find("state: 5\n"), std::string::npos) << out;
	EXPECT_NE(again.find("state: 8\n"), std::string::npos) << out;

	// Each level's registration ends with one walk of the zone: after the
	// world and the module have loaded what they draw and play, before the
	// player enters the level. Nothing walks it again while playing.
	const std::regex touch("\nCom_TouchMemory: ([0-9]+) kbytes ([0-9]+) msec\n");
	for (const std::string *level : {&first, &reload}) {
		std::smatch line;
		ASSERT_TRUE(std::regex_search(*level, line, touch)) << out;
		const size_t at = line.position(0);
		EXPECT_GT(std::stoi(line[1]), 0) << line[0];
		EXPECT_LT(level->find("...loaded "), at) << out;
		EXPECT_LT(level->find("CL_InitCGame: "), at) << out;
		const size_t entered = level->find("entered the game");
		ASSERT_NE(entered, std::string::npos) << out;
		EXPECT_LT(at, entered) << out;
		EXPECT_EQ(Count(*level, "Com_TouchMemory: "), 1u) << out;
	}
	EXPECT_EQ(Count(again, "Com_TouchMemory: "), 0u) << out;

	// The demo ships everything its map and modules ask for: a developer
	// reads any missing image or shader here as a fault of their own content.
	for (const std::string *level : {&first, &reload}) {
		const size_t load = level->find("Server: demo");
		ASSERT_NE(load, std::string::npos) << out;
		EXPECT_EQ(Count(level->substr(load), "Can't find "), 0u) << out;
		EXPECT_EQ(Count(level->substr(load), "Couldn't find image for shader"), 0u) << out;
	}

	// On each level the first snapshot may stand alone; every later one is
	// a delta from an earlier one.
	for (const std::string *level : {&first, &reload}) {
		const std::vector<int> deltas = Deltas(*level);
		ASSERT_GT(deltas.size(), 3u) << out;
		for (size_t i = 1; i < deltas.size(); i++) {
			EXPECT_GE(deltas[i], 0) << "snapshot line " << i;
		}
	}
}

// An engine one of whose blocks is written past its end, and what it says
// when that is found.
struct Overrun {
	std::string name;
	std::string made;   // the preloaded library's line as it writes the block
	std::string error;  // the error that finds it
	bool afterEntering = false;
	vexltest::EngineProcess game;
};

// The block was written where the row says, and the engine ended with an
// error's status and one error line that names the overrun: the error that
// found it, or the recursive error that the shutdown raised on meeting the
// block again.
void ExpectOneErrorLine(Overrun &row)
{
	EXPECT_TRUE(row.game.Wait(180000)) << row.game.Log("out.txt");
	row.game.Kill();
	const std::string out = row.game.Log("out.txt");
	const std::string tail = out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
	const size_t made = out.find(row.made);
	ASSERT_NE(made, std::string::npos) << tail;
	const size_t entered = out.find("entered the game");
	if (row.afterEntering) {
		ASSERT_LT(entered, made) << tail;
	} else {
		ASSERT_EQ(entered, std::string::npos) << tail;
	}
	EXPECT_EQ(row.game.Status(), 1) << tail;
	std::vector<std::string> errors;
	const std::regex errorLine("\nError: ([^\n]*)");
	for (auto it = std::sregex_iterator(out.begin(), out.end(), errorLine); it != std::sregex_iterator(); ++it) {
		errors.push_back((*it)[1]);
	}
	ASSERT_EQ(errors.size(), 1u) << tail;
	EXPECT_TRUE(errors[0] == row.error || errors[0] == "recursive error after: " + row.error) << errors[0];
	// The client's shutdown ran, and each entry by an error that its own
	// freeing raised (the error's, then Sys_Error's) stopped at its guard.
	const size_t shutdowns = Count(out, "----- CL_Shutdown -----");
	EXPECT_GE(shutdowns, 1u) << tail;
	EXPECT_LE(shutdowns, 3u) << tail;
	EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << tail;
}

TEST(ClProcessLevel, ABlockWrittenPastItsEndEndsTheGameWithOneErrorLine)
{
	// Every tag whose blocks the shutdown frees all at once, each written
	// past its end while the level loads (the walk at the end of its
	// registration finds it) or at quit (found as its blocks are freed). The
	// shutdown that the error starts frees that tag too, and meets the block
	// again.
	const std::pair<const char *, int> tags[] = {
	    {"game", TAG_GAME}, {"client game", TAG_CGAME}, {"client", TAG_CLIENT}, {"static renderer", TAG_STATIC_RENDERER}};
	struct Where {
		const char *name;
		const char *variable;  // the preloaded library's
		const char *finder;
		bool afterEntering;
		std::vector<std::string> args;
	};
	const Where wheres[] = {
	    {"level load", "VEXL_TEST_OVERRUN_LOAD", "Z_CheckHeap", false, {"+map", "demo"}},
	    {"quit", "VEXL_TEST_OVERRUN_UNLOAD", "Z_Free", true, {"+set", "activeAction", "quit", "+map", "demo"}},
	    // The game's blocks are freed at every map change too, with no
	    // shutdown begun: the server's shutdown that the error starts must
	    // not call into the module just unloaded.
	    {"map change", "VEXL_TEST_OVERRUN_UNLOAD", "Z_Free", true, {"+set", "activeAction", "map demo", "+map", "demo"}},
	};
	// The library comes before the sanitizer's runtime, which would refuse that.
	std::string asan = "verify_asan_link_order=0";
	if (const char *old = getenv("ASAN_OPTIONS")) {
		asan = std::string(old) + ":" + asan;
	}
	// All at once: each spends its seconds in the level's load.
	std::vector<std::unique_ptr<Overrun>> rows;
	for (const auto &[tagName, tag] : tags) {
		for (const Where &where : wheres) {
			if (tag != TAG_GAME && where.name == std::string("map change")) {
				continue;  // another tag's block is found by the next level's walk, as at a load
			}
			const std::string number = std::to_string(tag);
			rows.push_back(std::make_unique<Overrun>());
			Overrun &row = *rows.back();
			row.name = std::string(tagName) + " at " + where.name;
			row.made = "a block of tag " + number + " is written past its end\n";
			row.error = std::string(where.finder) + ": memory block wrote past end";
			row.afterEntering = where.afterEntering;
			vexltest::EngineLaunch launch = Launch(where.args);
			launch.env = {{"LD_PRELOAD", VEXL_QUIT_PRELOAD}, {where.variable, number}, {"ASAN_OPTIONS", asan}};
			ASSERT_TRUE(row.game.Start(launch, "cloverrun")) << row.name;
		}
	}
	for (const std::unique_ptr<Overrun> &row : rows) {
		SCOPED_TRACE(row->name);
		ExpectOneErrorLine(*row);
	}
}

}  // namespace
