// The engine on the demo map with the network traces on: each snapshot's
// line, the clock's corrections, and a second "map demo" that takes the
// client back through loading to the game.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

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
	vexltest::EngineLaunch launch = Launch({"+set", "cl_shownet", "3", "+set", "cl_showTimeDelta", "1", "+exec",
	                                        "level.cfg", "+map", "demo"});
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

}  // namespace
