// The game binary on the X server, driven only by X key and pointer events
// into its window: the intro and the main menu, the console window and a
// "quit" typed into it, ESC during the intro, a game started with the main
// menu's command and ESC pausing and resuming it, joins that hear nothing
// and ESC leaving them or, during the intro, not, typing into the notepad
// and the options menu, and a modder's layout files, hostile or merely
// odd. Screenshots are taken by commands typed into the console window,
// the intro's first picture by a start-up command; every wait polls for a
// file, a log line or a packet.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/client/support_peer.h"
#include "tests/client/support_process.h"

namespace {

// The demo's pictures and menu, as its writers make them.
const int kPelmor[3] = {150, 40, 30};  // the intro's first picture, below its band
const int kMenuFill[3] = {26, 51, 102};  // main.urc's bgfill 0.1 0.2 0.4
const int kTitle[3] = {255, 204, 51};    // the title's fgcolor 1 0.8 0.2
const int kButton[3] = {51, 77, 128};    // main.urc's buttons, bgcolor 0.2 0.3 0.5
const int kConsoleTitle[3] = {26, 26, 26};  // the console window's title bar, 0.1 0.1 0.1
const int kConsoleText[3] = {255, 255, 255};

struct Shot {
	int width = 0;
	int height = 0;
	std::vector<unsigned char> data;  // uncompressed TGA pixels, bottom up, blue first

	bool Near(int x, int y, const int rgb[3], int tolerance = 2) const
	{
		const size_t bytes = data.size() / ((size_t)width * height);
		const size_t at = ((size_t)(height - 1 - y) * width + x) * bytes;
		for (int c = 0; c < 3; c++) {
			if (std::abs(data[at + 2 - c] - rgb[c]) > tolerance) {
				return false;
			}
		}
		return true;
	}
	std::string At(int x, int y) const
	{
		const size_t bytes = data.size() / ((size_t)width * height);
		const size_t at = ((size_t)(height - 1 - y) * width + x) * bytes;
		return std::to_string(data[at + 2]) + "," + std::to_string(data[at + 1]) + "," + std::to_string(data[at]);
	}
	// Pixels of the area with a channel above `level`: text or a picture,
	// not a black window.
	int Lit(int x0, int y0, int x1, int y1, int level) const
	{
		const size_t bytes = data.size() / ((size_t)width * height);
		int lit = 0;
		for (int y = y0; y < y1; y++) {
			for (int x = x0; x < x1; x++) {
				const size_t at = ((size_t)(height - 1 - y) * width + x) * bytes;
				lit += data[at] > level || data[at + 1] > level || data[at + 2] > level;
			}
		}
		return lit;
	}
	bool AnyNear(int x0, int y0, int x1, int y1, const int rgb[3], int tolerance) const
	{
		for (int y = y0; y < y1; y++) {
			for (int x = x0; x < x1; x++) {
				if (Near(x, y, rgb, tolerance)) {
					return true;
				}
			}
		}
		return false;
	}
};

// The main menu, offering no way back to a game: its "Back to game" button
// is not drawn.
bool MainMenuWithoutAGame(const Shot &shot)
{
	return shot.Near(40, 200, kMenuFill) && shot.Near(500, 216, kButton) && shot.Near(300, 168, kMenuFill);
}

std::string MainMenuProbes(const Shot &shot)
{
	return " [" + shot.At(40, 200) + " " + shot.At(300, 168) + "]";
}

// A join's connection screen and no menu over it: its lines sit above the
// intro's picture and the console window, away from the pointer in the top
// right corner.
bool ConnectionScreen(const Shot &shot)
{
	return shot.Lit(0, 30, 600, 110, 60) > 50 && !shot.Near(40, 200, kMenuFill);
}

class Game {
public:
	vexltest::EngineProcess process;
	std::string window;

	bool Start(const char *what, const std::vector<std::string> &more = {})
	{
		return StartWith(PlayerLaunch(more), what);
	}

	// No map and no developer mode: the intro plays. The console window
	// sits at the bottom, below the intro's picture and the menu's title.
	static vexltest::EngineLaunch PlayerLaunch(const std::vector<std::string> &more = {})
	{
		vexltest::EngineLaunch launch;
		launch.oneLog = true;
		launch.videoDriver = "x11";
		launch.args = {"+set", "r_fullscreen", "0", "+set", "developer", "0", "+set", "net_ip", "127.0.0.1",
		               "+set", "r_texturebits", "32", "+set", "ui_consoleposition", "\"0 330 640 150\""};
		launch.args.insert(launch.args.end(), more.begin(), more.end());
		return launch;
	}

	bool StartWith(const vexltest::EngineLaunch &launch, const char *what)
	{
		if (!process.Start(launch, what)) {
			return false;
		}
		window = FindGameWindow();
		return !window.empty();
	}

	bool XDo(const std::string &args) const { return XDoInWindow(window, args); }
	bool Key(const char *key) const { return XDo(std::string("key ") + key); }
	// A line typed into whatever has the keyboard, then Enter.
	bool TypeLine(const std::string &line) const
	{
		return XDo("type --delay 30 '" + line + "'") && Key("Return");
	}

	std::string Log() const { return process.Log("out.txt"); }

	bool Ask(const std::string &line, const std::string &answer) { return AskConsole(*this, line, answer); }

	bool WaitForLog(const std::string &text, int timeoutMs) const
	{
		return WaitForText(process, text, timeoutMs);
	}

	// "screenshot <name>" typed into the console window; the console key
	// is pressed again when the file does not come (a menu took the
	// keyboard). Commands queue behind the intro's timed waits, so a shot
	// is taken right after the intro's next step.
	Shot Screenshot(const std::string &name)
	{
		for (int attempt = 0; attempt < 4; attempt++) {
			TypeLine("screenshot " + name);
			for (int waited = 0; waited < 30000; waited += 100) {
				const std::filesystem::path file = Find(name + ".tga");
				if (!file.empty()) {
					usleep(200 * 1000);  // the engine may still be writing it
					return Read(file);
				}
				usleep(100 * 1000);
			}
			Key("grave");
		}
		return {};
	}

	// A shot the engine takes by itself, read once it is written.
	Shot WaitForShot(const std::string &name, int timeoutMs)
	{
		for (int waited = 0; waited < timeoutMs && process.Running(); waited += 100) {
			const std::filesystem::path file = Find(name + ".tga");
			if (!file.empty()) {
				usleep(200 * 1000);  // the engine may still be writing it
				return Read(file);
			}
			usleep(100 * 1000);
		}
		return {};
	}

	std::filesystem::path Find(const std::string &file) const
	{
		std::error_code ec;
		for (auto it = std::filesystem::recursive_directory_iterator(process.Home(), ec);
		     it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
			if (it->path().filename() == file) {
				return it->path();
			}
		}
		return {};
	}

	static Shot Read(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		Shot shot;
		if (file.size() < 18) {
			return shot;
		}
		shot.width = file[12] | file[13] << 8;
		shot.height = file[14] | file[15] << 8;
		shot.data.assign(file.begin() + 18 + file[0], file.end());
		if (shot.data.size() < (size_t)shot.width * shot.height * 3) {
			shot.data.clear();
		}
		return shot;
	}

	// ESC from the game view right after the intro's first picture began to
	// fade in (the shot of that moment in `fading`), and a shot after it;
	// empty when a shot did not come.
	Shot EscapeDuringTheIntro(Shot *fading = nullptr)
	{
		const Shot before = Key("grave") ? Screenshot("fading") : Shot{};
		if (fading) {
			*fading = before;
		}
		if (before.data.empty()) {
			return {};
		}
		Key("grave");  // closed: the game view has the keyboard
		Key("Escape");
		Key("grave");
		return Screenshot("esc");
	}

	// Until the console reports the game active.
	bool WaitActive()
	{
		for (int attempt = 0; attempt < 60; attempt++) {
			Key("grave");
			TypeLine("clientinfo");
			if (WaitForLog("state: 8\n", 1000)) {
				return true;
			}
		}
		return false;
	}

	bool Quit()
	{
		TypeLine("quit");
		return process.Wait(60000) && process.Status() == 0;
	}
};

// The intro queues a timed wait before each step. The start-up commands
// are queued behind the first step's wait and hold the intro for a while;
// a key pressed meanwhile queues its binding behind the intro's next step,
// the first picture's fade-in, and that binding shoots once the fade-in is
// over, however slow the frames.
TEST(ClProcessUi, IntroThenMainMenuThenQuitFromTheConsole)
{
	Game game;
	ASSERT_TRUE(game.Start("cluiintro", {"+bind", "F11", "\"wait 2000; wait 1; wait 1; screenshot intropicture\"",
	                                     "+echo", "introheld", "+wait", "15000"}));
	ASSERT_TRUE(game.WaitForLog("introheld", 120000)) << game.Log();
	ASSERT_TRUE(game.Key("F11"));
	const Shot picture = game.WaitForShot("intropicture", 120000);
	ASSERT_EQ(picture.width, 640) << game.Log();
	EXPECT_TRUE(picture.Near(320, 260, kPelmor)) << "the first picture at its full colour: " << picture.At(320, 260);
	ASSERT_TRUE(game.Key("grave"));  // the console window opens and takes the keyboard

	// One shot after each intro step until the menu is up.
	bool menu = false;
	std::string seen;  // the two probe points of every shot
	for (int i = 0; i < 12 && !menu; i++) {
		const Shot shot = game.Screenshot("intro" + std::to_string(i));
		ASSERT_FALSE(shot.data.empty()) << game.Log();
		ASSERT_EQ(shot.width, 640);
		seen += " [" + shot.At(320, 260) + " " + shot.At(40, 200) + "]";
		menu = shot.Near(40, 200, kMenuFill);
		if (menu) {
			EXPECT_TRUE(shot.AnyNear(120, 64, 520, 112, kTitle, 3)) << "the menu's title";
		}
	}
	EXPECT_TRUE(menu) << seen;
	// The console window kept the keyboard under the menu.
	EXPECT_TRUE(game.Quit()) << game.Log();
}

TEST(ClProcessUi, EscapeDuringTheIntroThenAGamePausedAndResumedByEscape)
{
	Game game;
	ASSERT_TRUE(game.Start("cluiesc"));
	const Shot esc = game.EscapeDuringTheIntro();
	ASSERT_FALSE(esc.data.empty()) << game.Log();
	EXPECT_TRUE(esc.Near(40, 200, kMenuFill)) << "the main menu, not the intro's picture: " << esc.At(40, 200);
	EXPECT_FALSE(esc.Near(320, 260, kPelmor, 20));

	// The command of the menu's "Start" button, typed: the window's pointer
	// is not driven by X pointer events here.
	ASSERT_TRUE(game.TypeLine("map demo"));
	ASSERT_TRUE(game.WaitForLog(vexltest::kMapSpawned, 60000)) << game.Log();
	ASSERT_TRUE(game.WaitActive()) << game.Log();

	auto paused = [&](const char *value) {
		const std::string line = std::string("\"paused\" is:\"") + value + "\"";
		for (int attempt = 0; attempt < 10; attempt++) {
			const size_t before = game.Log().size();
			game.TypeLine("paused");
			for (int waited = 0; waited < 3000; waited += 100) {
				const std::string log = game.Log();
				const size_t at = log.find("\"paused\" is:", before);
				if (at != std::string::npos) {
					return log.compare(at, line.size(), line) == 0;
				}
				usleep(100 * 1000);
			}
			game.Key("grave");
		}
		return false;
	};
	// ESC in the game: the main menu, the game paused.
	ASSERT_TRUE(game.Key("grave"));  // the console closes: the view has the keyboard
	ASSERT_TRUE(game.Key("Escape"));
	ASSERT_TRUE(game.Key("grave"));
	const Shot inGame = game.Screenshot("ingame");
	ASSERT_FALSE(inGame.data.empty());
	EXPECT_TRUE(inGame.Near(40, 200, kMenuFill));
	EXPECT_TRUE(paused("1")) << game.Log();
	// ESC again: the menu goes and the game runs on.
	ASSERT_TRUE(game.Key("grave"));  // closed: the menu has the keyboard again
	ASSERT_TRUE(game.Key("Escape"));
	ASSERT_TRUE(game.Key("grave"));
	EXPECT_TRUE(paused("0")) << game.Log();
	EXPECT_TRUE(game.Quit()) << game.Log();
}

// A join to a port where nothing answers (a server that is down, an
// address mistyped) runs no game: the intro ends on the main menu, which
// offers no way back to a game, while the join goes on asking behind it;
// ESC on that menu shows the join's connection screen, and the join goes
// on.
TEST(ClProcessUi, AJoinNobodyAnswersShowsTheMainMenu)
{
	SilentPort silent;
	ASSERT_GT(silent.port, 0);
	Game game;
	ASSERT_TRUE(game.Start("cluijoin", {"+connect", "127.0.0.1:" + std::to_string(silent.port)}));
	ASSERT_TRUE(silent.Requests(1, 60000)) << game.Log();
	ASSERT_TRUE(game.Key("grave"));
	// One shot after each intro step until the menu is up.
	bool menu = false;
	std::string seen;
	for (int i = 0; i < 12 && !menu; i++) {
		const Shot shot = game.Screenshot("join" + std::to_string(i));
		ASSERT_FALSE(shot.data.empty()) << game.Log();
		seen += MainMenuProbes(shot);
		menu = shot.Near(40, 200, kMenuFill);
		if (menu) {
			EXPECT_TRUE(MainMenuWithoutAGame(shot)) << seen;
		}
	}
	ASSERT_TRUE(menu) << seen << "\n" << game.Log();
	ASSERT_TRUE(game.Key("grave"));  // closed: the menu has the keyboard
	ASSERT_TRUE(game.Key("Escape"));
	ASSERT_TRUE(game.Key("grave"));
	const Shot esc = game.Screenshot("joinesc");
	EXPECT_TRUE(ConnectionScreen(esc)) << MainMenuProbes(esc);
	EXPECT_TRUE(silent.Requests(1, 30000)) << "the join goes on";
	EXPECT_TRUE(game.Quit()) << game.Log();
}

// A join to a host that is not up yet, ESC pressed as a player finds it,
// then the host comes up on the port the join asks. The intro shows no
// connection screen over a join its host has not answered: ESC there only
// ends the intro, on the main menu without "Back to game". ESC on that menu
// shows the connection screen behind it; the join goes on behind both until
// the game takes the screen. ESC on the connection screen (reached from the
// menu, or a developer's start: the console, no intro) leaves the join, the
// console says so, and the player does not join the host that comes up.
// Each case is a game of its own.
struct EarlyEscape {
	const char *name;
	const char *developer;  // "1": no intro, the connection screen from the start
	int escapes;            // ESC presses: the first one during the intro, unless a developer's
	bool connectionScreen;  // on screen after them; else the main menu
	bool left;              // the join was left
};

// The row's name in test names and messages.
void PrintTo(const EarlyEscape &row, std::ostream *os)
{
	*os << row.name;
}

class ClProcessUiEarlyEscape : public testing::TestWithParam<EarlyEscape> {};

TEST_P(ClProcessUiEarlyEscape, EscapeBeforeTheHostIsUpKeepsTheJoinOrSaysItWasLeft)
{
	const EarlyEscape &c = GetParam();
	SilentPort silent;
	ASSERT_GT(silent.port, 0);
	const std::string address = "127.0.0.1:" + std::to_string(silent.port);
	Game game;
	ASSERT_TRUE(game.Start("cluijoinlater", {"+set", "developer", c.developer, "+set", "activeAction",
	                                         "\"screenshot joined\"", "+connect", address}));
	ASSERT_TRUE(silent.Requests(1, 60000)) << game.Log();

	const bool developer = c.developer[0] == '1';
	Shot before, after;
	if (developer) {
		before = game.Screenshot("joining");  // the developer's console has the keyboard
	} else {
		after = game.EscapeDuringTheIntro(&before);
		ASSERT_FALSE(before.Near(40, 200, kMenuFill)) << "the intro was over before ESC";
		// The intro would still show its picture: the menu proves ESC came.
		ASSERT_TRUE(MainMenuWithoutAGame(after)) << MainMenuProbes(after);
	}
	ASSERT_FALSE(before.data.empty()) << game.Log();
	EXPECT_EQ(ConnectionScreen(before), developer) << "the connection screen";
	for (int esc = developer ? 0 : 1; esc < c.escapes; esc++) {
		ASSERT_TRUE(game.Key("grave"));  // closed: the menu or the view has the keyboard
		ASSERT_TRUE(game.Key("Escape"));
		ASSERT_TRUE(game.Key("grave"));  // the console again, for the shot
		after = game.Screenshot("esc" + std::to_string(esc));
		ASSERT_FALSE(after.data.empty()) << game.Log();
	}
	if (c.connectionScreen) {
		EXPECT_TRUE(ConnectionScreen(after)) << MainMenuProbes(after);
	} else {
		EXPECT_TRUE(MainMenuWithoutAGame(after)) << MainMenuProbes(after);
	}
	const std::string left = "Left the join to " + address + ".\n";
	EXPECT_EQ(game.Log().find(left) != std::string::npos, c.left) << game.Log();

	vexltest::EngineProcess host;
	ASSERT_TRUE(StartHostOn(silent, host, "cluijoinhost")) << host.Log("out.txt");
	if (c.left) {
		// Seven seconds of the player's frames with the host up: a join
		// that went on would have asked it twice.
		const size_t typed = game.Log().size();
		bool settled = false;
		for (int attempt = 0; attempt < 3 && !settled; attempt++) {
			game.TypeLine("wait 7000; clientinfo; echo settled");
			settled = game.WaitForLog("settled", 30000);
			if (!settled) {
				game.Key("grave");  // something else had the keyboard
			}
		}
		ASSERT_TRUE(settled) << game.Log();
		EXPECT_NE(game.Log().find("state: 1\n", typed), std::string::npos) << game.Log();
		EXPECT_EQ(host.Log("out.txt").find(" : getchallenge"), std::string::npos) << host.Log("out.txt");
	} else {
		const Shot joined = game.WaitForShot("joined", 120000);
		ASSERT_FALSE(joined.data.empty()) << game.Log() << host.Log("out.txt");
		EXPECT_FALSE(joined.Near(40, 200, kMenuFill)) << "the main menu over the game: " << joined.At(40, 200);
		ASSERT_TRUE(game.Key("grave"));  // the console, for the quit: the game has the keyboard
	}
	EXPECT_TRUE(game.Quit()) << game.Log();
	host.Signal(SIGTERM);
	EXPECT_TRUE(host.Wait(60000));
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, ClProcessUiEarlyEscape,
    testing::Values(EarlyEscape{"DuringTheIntro", "0", 1, false, false},
                    EarlyEscape{"DuringTheIntroThenOnTheMainMenu", "0", 2, true, false},
                    EarlyEscape{"DuringTheIntroOnTheMainMenuThenOnTheConnectionScreen", "0", 3, false, true},
                    EarlyEscape{"OnTheConnectionScreen", "1", 1, false, true}),
    [](const testing::TestParamInfo<EarlyEscape> &info) { return std::string(info.param.name); });

// A mod whose main menu file is broken (it includes a file that is not
// there): rather than an intro that ends on nothing, the console comes
// down at once, with the keyboard, and shows the reasons.
TEST(ClProcessUi, AModsBrokenMainMenuShowsTheConsoleWithTheReasons)
{
	vexltest::EngineLaunch launch = Game::PlayerLaunch();
	launch.files = {{".brem/vexl2/vexl/ui/main.urc", "include ui/mainstyle.inc\nmenu main 640 480 none\n"}};
	Game game;
	ASSERT_TRUE(game.StartWith(launch, "cluibrokenmain"));
	// The reader's report is said again below the menu manager's word: the
	// console window's last lines.
	ASSERT_TRUE(game.WaitForLog("Couldn't find menu main\nReading the layout files reported:\n", 60000)) << game.Log();
	const std::string log = game.Log();
	const size_t said = log.find("Reading the layout files reported:\n");
	const size_t reason = log.find("ERROR: Script::LoadFile : Couldn't load ui/mainstyle.inc\n", said);
	EXPECT_NE(reason, std::string::npos) << log;
	EXPECT_NE(log.find("UI: skipped layout file ui/main.urc\n", reason), std::string::npos) << log;
	// Typed without the console key: the console has the keyboard.
	Shot shot;
	for (int attempt = 0; attempt < 4 && shot.data.empty(); attempt++) {
		game.TypeLine("screenshot brokenmain");
		shot = game.WaitForShot("brokenmain", 15000);
	}
	ASSERT_FALSE(shot.data.empty()) << game.Log();
	EXPECT_FALSE(shot.Near(40, 200, kMenuFill)) << shot.At(40, 200);
	EXPECT_TRUE(shot.AnyNear(0, 330, 640, 350, kConsoleTitle, 2)) << "the console window's title bar";
	EXPECT_TRUE(shot.AnyNear(0, 350, 640, 480, kConsoleText, 40)) << "text in the console window";
	EXPECT_TRUE(game.Quit()) << game.Log();
}

// A join that hears nothing more, from a server that never answers or one
// that answered "connect" and hung, typed in a running game or given at
// start-up, is never a black window: the connection screen says where it
// goes and what it waits for. One ESC leaves it for the main menu, or for
// the console where a mod's main menu is broken. The server is a scripted
// peer that answers the challenge and "connect", or nothing at all.
TEST(ClProcessUi, AJoinThatHearsNothingIsOnScreenAndEscapeLeavesIt)
{
	struct Case {
		const char *name;
		bool brokenMainMenu;  // the mod's ui/main.urc includes a file that is not there
		bool typedInAGame;    // "connect" typed in a running game, else "+connect" at start-up
		bool serverAnswers;   // the challenge and "connect" answered, then silence
	};
	const Case cases[] = {
	    {"a server that answers connect and then hangs", false, true, true},
	    {"connect typed in a game to a silent address", false, true, false},
	    {"a broken main menu and +connect", true, false, false},
	};
	const std::string oob = "\xff\xff\xff\xff";
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		UdpPeer peer;
		ASSERT_TRUE(peer.started);
		const std::string address = "127.0.0.1:" + std::to_string(peer.port);
		// The join would end by itself after cl_timeout: not within the test.
		std::vector<std::string> args = {"+set", "cl_timeout", "1000"};
		const std::vector<std::string> start =
		    c.typedInAGame ? std::vector<std::string>{"+map", "demo"} : std::vector<std::string>{"+connect", address};
		args.insert(args.end(), start.begin(), start.end());
		vexltest::EngineLaunch launch = Game::PlayerLaunch(args);
		if (c.brokenMainMenu) {
			launch.files = {{".brem/vexl2/vexl/ui/main.urc", "include ui/mainstyle.inc\nmenu main 640 480 none\n"}};
		}
		Game game;
		ASSERT_TRUE(game.StartWith(launch, "cluijoinsilent"));
		if (c.typedInAGame) {
			ASSERT_TRUE(game.WaitActive()) << game.Log();
			ASSERT_TRUE(game.Ask("connect " + address, address + " resolved to")) << game.Log();
		}
		// The engine's first packet of each step (a sequenced one for an
		// empty prefix), and the port it speaks from.
		int client = 0;
		auto heard = [&](const std::string &prefix) {
			for (int waited = 0; waited < 60000; waited += 500) {
				for (const PeerDatagram &d : peer.Receive(500)) {
					const bool connectionless = d.data.compare(0, oob.size(), oob) == 0;
					if (prefix.empty() ? !connectionless : d.data.compare(0, prefix.size(), prefix) == 0) {
						client = d.sourcePort;
						return true;
					}
				}
			}
			return false;
		};
		ASSERT_TRUE(heard(oob + "getchallenge")) << game.Log();
		if (c.serverAnswers) {
			peer.Send("127.0.0.1", client, oob + "challengeResponse 4242");
			ASSERT_TRUE(heard(oob + "connect \"")) << game.Log();
			peer.Send("127.0.0.1", client, oob + "connectResponse");
			// The channel is up, and the game state never comes.
			ASSERT_TRUE(heard("")) << game.Log();
		}

		ASSERT_TRUE(game.Key("grave"));
		const Shot joining = game.Screenshot("joining");
		ASSERT_FALSE(joining.data.empty()) << game.Log();
		// Above the console window, away from the pointer in the top right
		// corner.
		EXPECT_GT(joining.Lit(0, 0, 600, 330, 60), 50) << "a black window while joining";

		auto reports = [&game] { return Count(game.Log(), "Reading the layout files reported:\n"); };
		const size_t reported = reports();
		ASSERT_TRUE(game.Key("grave"));  // closed
		ASSERT_TRUE(game.Key("Escape"));
		if (c.brokenMainMenu) {
			// The console comes down again with the reasons, and the keyboard.
			for (int waited = 0; waited < 60000 && reports() == reported; waited += 100) {
				usleep(100 * 1000);
			}
			EXPECT_GT(reports(), reported) << game.Log();
		} else {
			ASSERT_TRUE(game.Key("grave"));  // over the menu, which took the keyboard
			const Shot menu = game.Screenshot("leftjoin");
			ASSERT_FALSE(menu.data.empty()) << game.Log();
			EXPECT_TRUE(MainMenuWithoutAGame(menu)) << MainMenuProbes(menu);
		}
		EXPECT_TRUE(game.Ask("clientinfo", "state: 1\n")) << "the join was left";
		EXPECT_TRUE(game.Quit()) << game.Log();
	}
}

// Typing into the widgets that read Enter and Backspace as characters:
// the notepad breaks a line, deletes backwards and saves under a name
// given at its Save As prompt; the options menu's Name field deletes
// backwards, and its Apply button keeps the name, the always-run switch
// and the fast-sky box that Tab and the keys changed.
TEST(ClProcessUi, TypingIntoTheNotepadAndTheOptionsMenu)
{
	Game game;
	ASSERT_TRUE(game.Start("cluitype", {"+set", "name", "Tester", "+set", "cl_run", "0", "+set", "r_fastsky", "0"}));
	// The intro ends with ESC once it runs; the console then opens over
	// the main menu.
	ASSERT_TRUE(game.Key("grave"));
	ASSERT_TRUE(game.Ask("echo introrunning", "introrunning")) << game.Log();
	ASSERT_TRUE(game.Key("grave"));
	ASSERT_TRUE(game.Key("Escape"));
	ASSERT_TRUE(game.Key("grave"));
	ASSERT_TRUE(game.Ask("notepad; echo notepadopen", "notepadopen")) << game.Log();

	// The notepad has the keyboard. Ctrl+A's character asks for a name;
	// the prompt comes with the next frame.
	// The keypad's Enter is Enter, in the text and in the prompt.
	ASSERT_TRUE(game.XDo("type --delay 30 ab"));
	ASSERT_TRUE(game.Key("Return"));
	ASSERT_TRUE(game.XDo("type --delay 30 cd"));
	ASSERT_TRUE(game.Key("BackSpace"));
	ASSERT_TRUE(game.XDo("type --delay 30 e"));
	ASSERT_TRUE(game.Key("KP_Enter"));
	ASSERT_TRUE(game.XDo("type --delay 30 f"));
	ASSERT_TRUE(game.Key("ctrl+a"));
	ASSERT_TRUE(game.XDo("sleep 1 type --delay 30 typed.txt"));
	ASSERT_TRUE(game.Key("KP_Enter"));
	std::filesystem::path saved;
	for (int waited = 0; waited < 20000 && saved.empty(); waited += 100) {
		saved = game.Find("typed.txt");
		usleep(100 * 1000);
	}
	ASSERT_FALSE(saved.empty()) << game.Log();
	usleep(200 * 1000);  // the engine may still be writing it
	std::ifstream in(saved);
	EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "ab\nce\nf");

	// The options menu's first control, the always-run switch, takes the
	// keyboard; Tab goes on in the menu's order.
	ASSERT_TRUE(game.Key("grave"));
	ASSERT_TRUE(game.Ask("pushmenu options; echo optionsup", "optionsup")) << game.Log();
	for (const char *key : {"Right", "Tab", "space", "Tab", "End", "BackSpace", "Tab", "Tab", "Return"}) {
		ASSERT_TRUE(game.Key(key)) << key;
	}
	ASSERT_TRUE(game.Key("grave"));
	EXPECT_TRUE(game.Ask("name", "\"name\" is:\"Teste\"")) << game.Log();
	EXPECT_TRUE(game.Ask("cl_run", "\"cl_run\" is:\"1\"")) << game.Log();
	EXPECT_TRUE(game.Ask("r_fastsky", "\"r_fastsky\" is:\"1\"")) << game.Log();
	EXPECT_TRUE(game.Quit()) << game.Log();
}

// Layout files that once ended or hung the engine, read at start-up from
// the player's folder: an include without a name, a bind list's bare
// "filename", missing includes, a file including itself four times, a
// sixteen-deep fan-out of includes, a big file included 255 times and a
// status bar at the root. Each broken file is reported and skipped, six
// drop errors in a row among them; then the test list is opened, menus are
// reloaded over others and stay on screen, an oversized dialog is shown,
// fifty file pickers are opened, and the engine quits cleanly under the
// sanitizers.
TEST(ClProcessUi, HostileLayoutFilesAndUiCommandsLeaveTheEngineUp)
{
	const std::string ui = ".brem/vexl2/vexl/ui/";
	vexltest::EngineLaunch launch = Launch({"+set", "ui_consoleposition", "\"0 330 640 150\""});
	launch.files = {
	    {ui + "zz_empty.urc", "menu zzempty 100 100 none\ninclude \"\"\n"},
	    {ui + "zz_bind.urc", "menu zzbind 100 100 none\nresource VexlBindList\n{\nfilename\n}\n"},
	    {ui + "zz_self.urc", "include ui/zz_self.urc\ninclude ui/zz_self.urc\ninclude ui/zz_self.urc\n"
	                         "include ui/zz_self.urc\n"},
	    {ui + "zz_status.urc", "resource StatusBar\n{\nname rootbar\n}\n"},
	};
	std::vector<std::string> broken = {"zz_empty"};
	for (int i = 1; i <= 5; i++) {
		const std::string name = "zz_missing" + std::to_string(i);
		launch.files.push_back({ui + name + ".urc", "menu " + name + " 100 100 none\ninclude ui/zz_none.urc\n"});
		broken.push_back(name);
	}
	for (int i = 0; i < 16; i++) {
		const std::string next = "include fan/f" + std::to_string(i + 1) + ".urc\n";
		launch.files.push_back({".brem/vexl2/vexl/fan/f" + std::to_string(i) + ".urc",
		                        i < 15 ? next + next + next + next : "resource Label\n{\n}\n"});
	}
	launch.files.push_back({ui + "zz_fan.urc", "include fan/f0.urc\n"});
	std::string big = "menu zzbig 10 10 none\n";
	std::string includes;
	for (int i = 0; i < 10000; i++) {
		big += "resource Label\n{\n}\n";
	}
	for (int i = 0; i < 255; i++) {
		includes += "include big/w.urc\n";
	}
	launch.files.push_back({".brem/vexl2/vexl/big/w.urc", big});
	launch.files.push_back({ui + "zz_big.urc", includes});
	std::string pickers;
	for (int i = 0; i < 50; i++) {
		pickers += i % 2 ? "maplist\n" : "soundpicker\n";
	}
	pickers += "quit\n";
	launch.files.push_back({".brem/vexl2/vexl/pickers.cfg", pickers});
	Game game;
	ASSERT_TRUE(game.StartWith(launch, "cluihostile"));
	ASSERT_TRUE(game.Ask("echo engineup", "engineup")) << game.Log();
	const std::string started = game.Log();
	for (const std::string &file : broken) {
		EXPECT_NE(started.find("UI: skipped layout file ui/" + file + ".urc"), std::string::npos) << file;
	}
	EXPECT_NE(started.find("CL_LoadBind: no file name"), std::string::npos);
	EXPECT_NE(started.find("'ui/zz_self.urc' around line '1': Includes 'ui/zz_self.urc', which is being read already"),
	          std::string::npos)
	    << started;
	EXPECT_NE(started.find("Includes more than 256 files in all"), std::string::npos) << started;
	EXPECT_NE(started.find("'big/w.urc' around line '12287': Builds more than 4096 widgets in all"),
	          std::string::npos);

	// A menu reloaded over another stays on screen: the options menu's name
	// field, then, once popped, the main menu below it, which offers no way
	// back to a game that is not running. Each menu takes the keyboard,
	// which the console key gives back to the console.
	const int kField[3] = {26, 26, 26};     // options.urc's name field, bgcolor 0.1 0.1 0.1
	for (const char *command : {"pushmenu main", "pushmenu options", "loadmenu options"}) {
		ASSERT_TRUE(game.Ask(std::string(command) + "; echo done" + command, std::string("done") + command))
		    << game.Log();
		ASSERT_TRUE(game.Key("grave"));
	}
	Shot shot = game.Screenshot("optionsreload");
	ASSERT_FALSE(shot.data.empty()) << game.Log();
	EXPECT_TRUE(shot.Near(450, 252, kField)) << shot.At(450, 252);
	ASSERT_TRUE(game.Ask("popmenu 0; echo popped", "popped")) << game.Log();
	ASSERT_TRUE(game.Key("grave"));
	shot = game.Screenshot("mainback");
	ASSERT_FALSE(shot.data.empty()) << game.Log();
	EXPECT_TRUE(shot.Near(500, 216, kButton)) << shot.At(500, 216);  // "Load / Save"
	EXPECT_TRUE(shot.Near(300, 168, kMenuFill)) << shot.At(300, 168);  // no "Back to game"

	ASSERT_TRUE(game.Ask("ui_testlist; echo listopen", "listopen")) << game.Log();
	ASSERT_TRUE(game.Ask("pushmenu main; loadmenu main; loadmenu main; echo menus; listmenus; echo listed", "listed"))
	    << game.Log();
	const std::string log = game.Log();
	const size_t listed = log.rfind("listed");
	const size_t from = log.rfind("menus", listed);
	ASSERT_NE(from, std::string::npos) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
	const std::string menus = log.substr(from, listed - from);
	EXPECT_EQ(Count(menus, "\nmain\n"), 1u) << menus;
	ASSERT_TRUE(game.Key("grave"));
	shot = game.Screenshot("mainreload");
	ASSERT_FALSE(shot.data.empty()) << game.Log();
	EXPECT_TRUE(shot.Near(500, 216, kButton)) << shot.At(500, 216);
	// The dialog takes the keyboard.
	ASSERT_TRUE(game.Ask("dialog X d \"echo x\" -2147483648 -2147483648; echo dialogshown", "dialogshown"));
	ASSERT_TRUE(game.Key("grave"));
	// The file that opens the pickers ends with "quit": they are open at
	// the quit, and the leak check runs at the exit.
	ASSERT_TRUE(game.TypeLine("exec pickers.cfg"));
	EXPECT_TRUE(game.process.Wait(60000) && game.process.Status() == 0) << game.Log();
	EXPECT_NE(game.Log().find("execing pickers.cfg"), std::string::npos);
}

// A modder's layout files, read at start-up from the player's folder: a
// file bigger than one load may read is refused by name before it is read;
// "ui/X.inc" including "ui/x.inc" reads both, two files in a folder; a
// check box whose commands end no line, clicked while a bound key's
// command waits behind the buffer's timed wait with it, leaves the key's
// command a command of its own.
TEST(ClProcessUi, AModdersLayoutFiles)
{
	const std::string ui = ".brem/vexl2/vexl/ui/";
	std::string huge = "menu zzhuge 10 10 none\n";
	huge.resize(20 << 20, '\n');
	vexltest::EngineLaunch launch =
	    Launch({"+set", "ui_consoleposition", "\"0 330 640 150\"", "+bind", "F9", "\"echo KEYNINE\"", "+bind",
	            "F10", "\"wait 8000; echo WAITED\""});
	launch.files = {
	    {ui + "zz_huge.urc", huge},
	    {ui + "zz_case.urc", "include ui/X.inc\n"},
	    {ui + "X.inc", "menu zzupper 10 10 none\ninclude ui/x.inc\n"},
	    {ui + "x.inc", "menu zzlower 10 10 none\n"},
	    {ui + "zz_check.urc", "menu zzcheck 640 480 none\nresource CheckBox\n{\nname zzbox\nrect 100 100 200 40\n"
	                          "showcommand \"echo ZZSHOWN\"\nchecked_command \"echo CHKON\"\n"
	                          "unchecked_command \"echo CHKOFF\"\n}\n"},
	};
	Game game;
	ASSERT_TRUE(game.StartWith(launch, "cluimod"));
	// Menu names stand alone on a line only in the list.
	ASSERT_TRUE(game.Ask("listmenus", "zzcheck\n")) << game.Log();
	const std::string started = game.Log();
	EXPECT_NE(started.find("UI: File 'ui/zz_huge.urc' holds 20971520 bytes, more than the 16777216 one load may "
	                       "read: not read\n"),
	          std::string::npos)
	    << started;
	EXPECT_NE(started.find("\nzzupper\n"), std::string::npos) << started;
	EXPECT_NE(started.find("\nzzlower\n"), std::string::npos) << started;
	EXPECT_EQ(started.find("\nzzhuge\n"), std::string::npos) << started;

	// The wait holds what follows it: the click's command and the key's
	// queue behind it and run one after the other once it ends. Tried
	// again when a key or the click went astray, or came after the wait.
	ASSERT_TRUE(game.Ask("pushmenu zzcheck", "ZZSHOWN")) << game.Log();
	auto seen = [&game](const char *text, size_t from, int timeoutMs) {
		for (int waited = 0; waited <= timeoutMs; waited += 100) {
			if (game.Log().find(text, from) != std::string::npos) {
				return true;
			}
			usleep(100 * 1000);
		}
		return false;
	};
	std::string log;
	for (int attempt = 0; attempt < 4; attempt++) {
		const size_t from = game.Log().size();
		const std::string move = "mousemove --window " + game.window + " ";
		ASSERT_TRUE(game.Key("F10") && game.XDo(move + "142 112") && game.XDo(move + "150 120") &&
		            game.XDo("click 1") && game.Key("F9"));
		const bool held = !seen("WAITED", from, 0);
		if (seen("WAITED", from, 30000) && seen("KEYNINE", from, 10000) && seen("CHKO", from, 10000) && held) {
			log = game.Log().substr(from);
			break;
		}
	}
	ASSERT_FALSE(log.empty()) << game.Log();
	EXPECT_TRUE(log.find("CHKON \n") != std::string::npos || log.find("CHKOFF \n") != std::string::npos) << log;
	EXPECT_NE(log.find("\nKEYNINE \n"), std::string::npos) << log;
	game.process.Signal(SIGTERM);  // the check box has the keyboard
	EXPECT_TRUE(game.process.Wait(60000) && game.process.Status() == 0) << game.Log();
}

}  // namespace
