// Leaving a game with the engine binary: the main menu offers the way back
// to a running game however it was brought up, the one that a "disconnect"
// brings up offers no way back to the game that has gone, a player the
// server drops while its game stalls is told why once its game runs again,
// and what a dedicated server set through its system info lasts through
// its map changes and ends with the connection.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include <array>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "support_process.h"
#include "tests/e2e/support_relay.h"

namespace {

// main.urc: its fill (bgfill 0.1 0.2 0.4) and its buttons (bgcolor 0.2 0.3
// 0.5); "Back to game" covers (300, 168) when it is offered.
const std::array<int, 3> kMenuFill = {26, 51, 102};
const std::array<int, 3> kButton = {51, 77, 128};

bool Near(const std::array<int, 3> &seen, const std::array<int, 3> &want)
{
	for (int c = 0; c < 3; c++) {
		if (std::abs(seen[c] - want[c]) > 2) {
			return false;
		}
	}
	return true;
}

std::string Text(const std::array<int, 3> &rgb)
{
	return std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]);
}

// A listen game driven by keys into its window, as a player drives it.
struct Player {
	vexltest::EngineProcess process;
	std::string window;

	bool Key(const char *key) const { return XDoInWindow(window, std::string("key ") + key); }
	bool TypeLine(const std::string &line) const
	{
		return XDoInWindow(window, "type --delay 30 '" + line + "'") && Key("Return");
	}
	std::string Log() const { return process.Log("out.txt"); }
	bool Ask(const std::string &line, const std::string &answer) { return AskConsole(*this, line, answer); }

	// "screenshot <name>" typed into the console, then its file.
	Screenshot Shot(const std::string &name)
	{
		// The command writes the file before the echo behind it runs.
		Screenshot shot;
		if (Ask("screenshot " + name + "; echo took" + name, "took" + name)) {
			shot.Load(process.Home(), name + ".tga");
		}
		return shot;
	}
};

TEST(ClProcessLeave, BackToGameIsOfferedOnlyWhileTheGameRuns)
{
	Player game;
	vexltest::EngineLaunch launch =
	    Launch({"+set", "developer", "0", "+set", "r_texturebits", "32", "+set", "ui_consoleposition",
	            "\"0 330 640 150\"", "+bind", "F5", "\"pushmenu main\"", "+map", "demo"});
	ASSERT_TRUE(game.process.Start(launch, "clleave"));
	game.window = FindGameWindow();
	ASSERT_FALSE(game.window.empty()) << game.Log();
	ASSERT_TRUE(WaitForText(game.process, vexltest::kMapSpawned, 60000)) << game.Log();
	bool active = false;
	for (int attempt = 0; attempt < 60 && !active; attempt++) {
		game.Key("grave");
		game.TypeLine("clientinfo");
		active = WaitForText(game.process, "state: 8\n", 1000);
	}
	ASSERT_TRUE(active) << game.Log();

	// A key bound to "pushmenu main" in the game, then ESC once the menu
	// is gone: each main menu offers the way back.
	ASSERT_TRUE(game.Key("grave"));  // the console closes: the view has the keyboard
	ASSERT_TRUE(game.Key("F5"));
	ASSERT_TRUE(game.Key("grave"));
	Screenshot shot = game.Shot("bound");
	ASSERT_FALSE(shot.data.empty()) << game.Log();
	EXPECT_TRUE(Near(shot.At(300, 168), kButton)) << Text(shot.At(300, 168));
	ASSERT_TRUE(game.Ask("popmenu 0; echo popped", "popped")) << game.Log();
	ASSERT_TRUE(game.Key("grave"));
	ASSERT_TRUE(game.Key("Escape"));
	ASSERT_TRUE(game.Key("grave"));
	shot = game.Shot("ingame");
	ASSERT_FALSE(shot.data.empty()) << game.Log();
	EXPECT_TRUE(Near(shot.At(300, 168), kButton)) << Text(shot.At(300, 168));

	// "disconnect" ends the game and brings the main menu back without it.
	ASSERT_TRUE(game.Ask("disconnect", "ERROR: Disconnected from server")) << game.Log();
	shot = game.Shot("left");
	ASSERT_FALSE(shot.data.empty()) << game.Log();
	EXPECT_TRUE(Near(shot.At(40, 200), kMenuFill)) << Text(shot.At(40, 200));
	EXPECT_TRUE(Near(shot.At(300, 168), kMenuFill)) << "no \"Back to game\": " << Text(shot.At(300, 168));
	game.TypeLine("quit");
	EXPECT_TRUE(game.process.Wait(60000));
	EXPECT_EQ(game.process.Status(), 0) << game.Log();
}

// Where a player's game stalls (in the game, or loading the level it joins),
// what the server says meanwhile and why it drops the player.
struct Stall {
	const char *name;
	bool inTheGame;
	std::vector<std::string> serverSettings;
	int lines;          // "say" lines typed at the server while the player is stopped
	int lineLength;     // the characters each says
	int linesASecond;   // 0: all at once
	const char *reason;
	int leastStallMsec;  // the stop lasts at least this long
};

void PrintTo(const Stall &stall, std::ostream *out)
{
	*out << stall.name;
}

class DroppedWhileItsGameStalls : public testing::TestWithParam<Stall> {};

// The client has left the connection for its menus: after the server's
// "disconnect" it registers its media again, after a connectionless one it
// says it was disconnected.
bool BackAtTheMenus(const Player &player, size_t from)
{
	for (int waited = 0; waited < 30000; waited += 100) {
		const std::string log = player.Log();
		if (log.find("Setting up Shaders\n", from) != std::string::npos ||
		    log.find("Server disconnected for unknown reason\n", from) != std::string::npos) {
			return true;
		}
		usleep(100 * 1000);
	}
	return false;
}

using Clock = std::chrono::steady_clock;

int MsecSince(Clock::time_point start)
{
	return (int)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// While the player's game is stopped, the server says things and drops the
// player. Once its game runs again the player is told why within seconds
// and has the main menu, without the way back.
TEST_P(DroppedWhileItsGameStalls, IsToldWhyOnceItsGameRunsAgain)
{
	const Stall &stall = GetParam();
	vexltest::EngineProcess server;
	const int serverPort = StartDemoServer(server, FreeUdpPort(), "clring", stall.serverSettings);
	ASSERT_GT(serverPort, 0) << server.Log("out.txt");

	// The demo level loads in a blink: a player stopped once the server
	// has sent its game state may have loaded already on a busy machine.
	// So a player that is to stall loading joins through a gate that keeps
	// what the server sends from it, and its packets still reach the server.
	LinkRelay gate;
	int joinPort = serverPort;
	if (!stall.inTheGame) {
		// Seconds enough that only the test opens the gate.
		ASSERT_TRUE(gate.Start(serverPort, "gate", 3600));
		joinPort = gate.port;
	}
	Player player;
	ASSERT_TRUE(player.process.Start(
	    Launch({"+set", "developer", "0", "+set", "net_port", std::to_string(FreeUdpPort()), "+set", "name", "Walker",
	            "+set", "r_texturebits", "32", "+set", "ui_consoleposition", "\"0 330 640 150\"", "+connect",
	            "127.0.0.1:" + std::to_string(joinPort)}),
	    "clring"));
	player.window = FindGameWindow();
	ASSERT_FALSE(player.window.empty()) << player.Log();
	if (stall.inTheGame) {
		// Its game runs the server's commands.
		ASSERT_TRUE(WaitForText(player.process, "Walker entered the game\n", 120000)) << player.Log();
	} else {
		// The server has sent the level, and it waits in the gate.
		ASSERT_TRUE(WaitForText(server, "Going from CS_CONNECTED to CS_PRIMED for Walker", 120000))
		    << server.Log("out.txt");
		ASSERT_FALSE(gate.ReadUntil("held", 60000).empty()) << "the gate held nothing the server sent";
	}
	player.process.Signal(SIGSTOP);
	const Clock::time_point stopped = Clock::now();
	if (!stall.inTheGame) {
		// The game state goes into the stopped player's socket, ahead of
		// what the server says next.
		gate.Mend();
		ASSERT_FALSE(gate.ReadUntil("clean", 30000).empty()) << "the gate kept the game state";
	}
	const std::string said(stall.lineLength, 'n');
	std::string burst;
	for (int i = 1; i <= stall.lines; i++) {
		const std::string line = "say " + std::to_string(i) + said + "\n";
		if (!stall.linesASecond) {
			burst += line;
			continue;
		}
		while (MsecSince(stopped) < (i - 1) * 1000 / stall.linesASecond) {
			usleep(10 * 1000);
		}
		server.Type(line);
	}
	server.Type(burst);
	const std::string dropLine = std::string("Walker ") + stall.reason;
	const bool dropped = WaitForText(server, dropLine, 60000);
	const int droppedAfter = MsecSince(stopped);
	while (MsecSince(stopped) < stall.leastStallMsec) {
		usleep(50 * 1000);
	}
	const std::string serverLog = server.Log("out.txt");
	const size_t before = player.Log().size();
	player.process.Signal(SIGCONT);
	ASSERT_TRUE(dropped) << serverLog;
	if (!stall.inTheGame) {
		ASSERT_EQ(serverLog.find("Going from CS_PRIMED to CS_ACTIVE for Walker"), std::string::npos)
		    << "the player was in the game before its stall";
	}
	// An ordinary stall: the server sent the player its snapshots for
	// seconds before it dropped it.
	EXPECT_GE(droppedAfter, stall.leastStallMsec / 2) << serverLog;

	// Within seconds, far below the client's time-out of two minutes: the
	// first frames after a stall are slow on a loaded machine.
	ASSERT_TRUE(WaitForText(player.process, dropLine + "\n", 20000, before)) << player.Log().substr(before);
	const size_t told = player.Log().find(dropLine + "\n", before);
	if (!stall.inTheGame) {
		// Its load ended after the stall, before it was told.
		const std::string log = player.Log();
		const size_t loaded = log.find("CL_InitCGame: ");
		ASSERT_GE(loaded, before) << "the player had loaded the level before its stall: " << log;
		ASSERT_LT(loaded, told) << "the player was not loading the level: " << log;
		ASSERT_EQ(log.find("Walker entered the game"), std::string::npos) << log;
	}
	ASSERT_TRUE(BackAtTheMenus(player, told)) << player.Log().substr(before);
	// By the drop's own words, which its socket kept: not by the server's
	// answer to a client it no longer knows.
	EXPECT_EQ(player.Log().find("Server disconnected for unknown reason", told), std::string::npos)
	    << player.Log().substr(before);
	ASSERT_TRUE(player.Key("grave"));
	const Screenshot shot = player.Shot("dropped");
	ASSERT_FALSE(shot.data.empty()) << player.Log();
	EXPECT_TRUE(Near(shot.At(40, 200), kMenuFill)) << "no main menu: " << Text(shot.At(40, 200));
	EXPECT_TRUE(Near(shot.At(300, 168), kMenuFill)) << "\"Back to game\" offered: " << Text(shot.At(300, 168));
	player.process.Signal(SIGTERM);
	EXPECT_TRUE(player.process.Wait(60000));
	EXPECT_EQ(player.process.Status(), 0) << player.Log();
	server.Type("quit\n");
	EXPECT_TRUE(server.Wait(30000));
	EXPECT_EQ(server.Status(), 0) << server.Log("out.txt");
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, DroppedWhileItsGameStalls,
    testing::Values(
        // More than the ring holds, said at once.
        Stall{"InTheGame", true, {}, 70, 4, 0, "Server command overflow", 0},
        Stall{"LoadingTheLevel", false, {}, 70, 4, 0, "Server command overflow", 0},
        // A line every 200 ms: the ring fills after 13 s.
        Stall{"RingFilledOverSeconds", true, {}, 80, 20, 5, "Server command overflow", 16000},
        // Long lines at that pace: a second's message with all of them
        // would hold what the player's socket takes in a few.
        Stall{"LongLinesOverSeconds", true, {}, 80, 1000, 5, "Server command overflow", 16000},
        // The same while the player loads the level: the commands a waiting
        // slot is sent again each second would fill its socket.
        Stall{"LoadingWhileLongLinesAreSaid", false, {}, 80, 300, 5, "Server command overflow", 20000},
        Stall{"LoadingWhileLongerLinesAreSaid", false, {}, 80, 1000, 5, "Server command overflow", 20000},
        // Nothing said: the server gives up after 12 s.
        Stall{"TimedOut", true, {"+set", "sv_timeout", "12"}, 0, 0, 0, "timed out", 16000},
        // Long lines: the commands waiting for the player pass the largest
        // message long before they fill the ring.
        Stall{"CommandsPastTheLargestMessage", true, {}, 70, 1000, 0, "Server command overflow", 0}),
    [](const testing::TestParamInfo<Stall> &info) { return std::string(info.param.name); });

// The dedicated server slows its game; its client's clock follows, and no
// longer once the server has gone. (Map changes of the same server, which
// keep the server's values, are covered in process by the connection
// tests.) The client is asked through its console, as a player would,
// until it answers: after its server quits it drops the connection, gives
// back its own timescale, registers its media again and plays on.
TEST(ClProcessLeave, AServersTimescaleEndsWithTheConnection)
{
	vexltest::EngineProcess server;
	const int serverPort = StartDemoServer(server, FreeUdpPort(), "clscaled", {"+set", "timescale", "0.25"});
	ASSERT_GT(serverPort, 0) << server.Log("out.txt");

	// The client reports its timescale as the game becomes active.
	Player client;
	ASSERT_TRUE(client.process.Start(Launch({"+set", "net_port", std::to_string(FreeUdpPort()), "+set",
	                                         "activeAction", "timescale", "+connect",
	                                         "127.0.0.1:" + std::to_string(serverPort)}),
	                                 "clscaled"));
	client.window = FindGameWindow();
	ASSERT_FALSE(client.window.empty()) << client.Log();
	const std::string scaled = "\"timescale\" is:\"0.25\"";
	ASSERT_TRUE(WaitForText(client.process, scaled, 90000)) << client.Log();

	// The server quits: its disconnect ends the connection, and the
	// client's clock runs at its own pace again. The console opens as the
	// client goes back to the menus; until then the question may reach the
	// game or be answered with the server's value.
	server.Type("quit\n");
	EXPECT_TRUE(server.Wait(30000));
	ASSERT_TRUE(WaitForText(client.process, "Server quit", 60000)) << client.Log();
	bool restored = false;
	for (int attempt = 0; attempt < 30 && !restored; attempt++) {
		const size_t before = client.Log().size();
		client.TypeLine("timescale");
		std::string answer;
		for (int waited = 0; waited < 3000 && answer.empty(); waited += 100) {
			usleep(100 * 1000);
			const std::string log = client.Log();
			const size_t at = log.find("\"timescale\" is:", before);
			answer = at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
		}
		restored = answer.find("is:\"1\"") != std::string::npos;
		if (answer.empty()) {
			client.Key("grave");  // the console was closed
		}
	}
	EXPECT_TRUE(restored) << client.Log();
	client.process.Signal(SIGTERM);
	ASSERT_TRUE(client.process.Wait(30000));
	EXPECT_EQ(client.process.Status(), 0);
}

}  // namespace
