// A map shipped in a pk3 plays in a game with a window as the same file
// does loose: the demo's own map and one under a name of its own, stored
// and deflated, in the player's folder and in a mod's folder, started with
// `+map` or joined on a server. The map of its own name has its lumps laid
// out last first, so the collision model, which reads them in lump order,
// goes back in the file as the renderer does.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/client/support_process.h"

namespace {

namespace fs = std::filesystem;

enum class Folder { Player, Mod };
enum class Start { Map, Join };

struct Pk3MapRow {
	const char *name;    // the row's test name
	const char *map;     // "demo", or "pk3room": the demo map, lumps reversed
	const char *method;  // of the map's entry: "stored" or "deflated"
	Folder folder;
	Start start;
};

// The row's name in test names and messages.
void PrintTo(const Pk3MapRow &row, std::ostream *os)
{
	*os << row.name;
}

constexpr char kMod[] = "pk3mod";

// The bytes of a pk3 holding the row's map as maps/<map>.bsp, written in
// `folder`.
std::string MapPk3(const Pk3MapRow &row, const fs::path &folder)
{
	fs::path source = fs::path(VEXL_BINARY_DIR) / "demo/vexl/maps/demo.bsp";
	if (std::string(row.map) != "demo") {
		source = folder / "own.bsp";
		const vexltest::CommandResult run = vexltest::RunCommand(vexltest::FixtureWriter("bspmap.py") +
		                                                         " write demosky " +
		                                                         vexltest::ShellQuote(source.string()) +
		                                                         " lumps=reversed");
		EXPECT_EQ(run.status, 0) << run.output;
	}
	const fs::path pk3 = folder / "maps.pk3";
	const std::string layout = "{\"members\":[{\"name\":" + vexltest::JsonString(std::string("maps/") + row.map + ".bsp") +
	                           ",\"method\":\"" + row.method + "\",\"file\":" + vexltest::JsonString(source.string()) +
	                           "}]}";
	const vexltest::CommandResult run = vexltest::RunCommand(vexltest::FixtureWriter("pk3.py") + " write " +
	                                                         vexltest::ShellQuote(pk3.string()) + " " +
	                                                         vexltest::ShellQuote(layout));
	EXPECT_EQ(run.status, 0) << run.output;
	return vexltest::ReadText(pk3);
}

// A data folder whose base game is the demo content's and which holds the
// mod's folder beside it, as the README has a modder link one in.
fs::path DataWithMod(const std::string &pk3)
{
	const fs::path data = vexltest::MakeTempDir("clpk3data");
	fs::create_directory_symlink(fs::path(VEXL_BINARY_DIR) / "demo/vexl", data / "vexl");
	vexltest::WriteText(data / kMod / "maps.pk3", pk3);
	return data;
}

// The first error the engine printed, or "": a port found taken, after
// which it binds the next one, is none.
std::string FirstError(const std::string &log)
{
	for (size_t at = log.find("ERROR: "); at != std::string::npos; at = log.find("ERROR: ", at + 1)) {
		if (log.compare(at, 22, "ERROR: UDP_OpenSocket:") != 0) {
			return log.substr(at, log.find('\n', at) - at);
		}
	}
	return "";
}

// Runs until the engine has ended or dropped out of the map; true when it
// ended by itself.
bool EndsOrDrops(vexltest::EngineProcess &game, int timeoutMs)
{
	for (int waited = 0; waited < timeoutMs; waited += 100) {
		if (!game.Running()) {
			return true;
		}
		if (!FirstError(game.Log("out.txt")).empty()) {
			return false;
		}
		usleep(100 * 1000);
	}
	return false;
}

// How many times the map was opened from the row's pk3.
size_t OpensFromThePk3(const std::string &log, const Pk3MapRow &row, const fs::path &folder)
{
	return Count(log, std::string("FS_FOpenFileRead: maps/") + row.map + ".bsp (found in '" +
	                      (folder / "maps.pk3").string() + "')\n");
}

class ClProcessPk3 : public testing::TestWithParam<Pk3MapRow> {};

TEST_P(ClProcessPk3, TheMapLoadsAndThePlayerEntersTheWorld)
{
	const Pk3MapRow &row = GetParam();
	const fs::path scratch = vexltest::MakeTempDir("clpk3");
	const std::string pk3 = MapPk3(row, scratch);
	ASSERT_FALSE(pk3.empty());

	// The player's folder is in the engine's own HOME.
	std::vector<std::string> args = {"+set", "fs_debug", "1", "+set", "net_port", std::to_string(FreeUdpPort()),
	                                 "+set", "name", "Shipper", "+exec", "pk3.cfg"};
	fs::path data;
	if (row.folder == Folder::Mod) {
		data = DataWithMod(pk3);
		args.insert(args.begin(), {"+set", "fs_game", kMod});
	}

	vexltest::EngineProcess server;
	if (row.start == Start::Join) {
		// The server has the map in a pk3 of its own player's folder.
		vexltest::EngineLaunch hosted = Launch({"+set", "dedicated", "1", "+set", "fs_debug", "1", "+set", "net_port",
		                                        std::to_string(FreeUdpPort()), "+map", row.map});
		hosted.files = {{".brem/vexl2/vexl/maps.pk3", pk3}};
		ASSERT_TRUE(server.Start(hosted, "clpk3server"));
		ASSERT_TRUE(WaitForText(server, vexltest::kMapSpawned, 120000)) << server.Log("out.txt");
		const int port = vexltest::BoundUdpPort(server.Log("out.txt"));
		ASSERT_GT(port, 0) << server.Log("out.txt");
		args.insert(args.end(), {"+connect", "127.0.0.1:" + std::to_string(port)});
	} else {
		args.insert(args.end(), {"+map", row.map});
	}
	vexltest::EngineLaunch launch = Launch(args);
	if (!data.empty()) {
		launch.dataDir = data.string();
	}
	launch.files = {{".brem/vexl2/vexl/pk3.cfg", "set activeAction \"clientinfo; quit\"\n"}};
	if (row.folder == Folder::Player) {
		launch.files.push_back({".brem/vexl2/vexl/maps.pk3", pk3});
	}

	vexltest::EngineProcess game;
	ASSERT_TRUE(game.Start(launch, "clpk3"));
	const fs::path folder = row.folder == Folder::Mod ? data / kMod : fs::path(game.Home()) / ".brem/vexl2/vexl";
	const bool ended = EndsOrDrops(game, 180000);
	const std::string log = game.Log("out.txt");
	ASSERT_TRUE(ended) << log;
	EXPECT_EQ(game.Status(), 0) << log;
	// The premise: the map came from the pk3, to the renderer at least (the
	// collision model of a listen game read it there too).
	EXPECT_GE(OpensFromThePk3(log, row, folder), row.start == Start::Join ? 1u : 2u) << log;
	EXPECT_EQ(FirstError(log), "") << log;
	// The player is in the world: the game greeted it and the client was
	// active when the game became so.
	EXPECT_NE(log.find("Shipper entered the game\n"), std::string::npos) << log;
	EXPECT_NE(log.find("state: 8\n"), std::string::npos) << log;

	if (row.start == Start::Join) {
		EXPECT_GE(OpensFromThePk3(server.Log("out.txt"), row, fs::path(server.Home()) / ".brem/vexl2/vexl"), 1u);
		server.Type("quit\n");
		EXPECT_TRUE(server.Wait(60000));
	}
	std::error_code ec;
	fs::remove_all(scratch, ec);
	if (!data.empty() && !HasFailure()) {
		fs::remove_all(data, ec);
	}
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ClProcessPk3,
    testing::Values(Pk3MapRow{"DemoStoredInThePlayersFolder", "demo", "stored", Folder::Player, Start::Map},
                    Pk3MapRow{"OwnNameDeflatedInThePlayersFolder", "pk3room", "deflated", Folder::Player, Start::Map},
                    Pk3MapRow{"DemoDeflatedInAModFolder", "demo", "deflated", Folder::Mod, Start::Map},
                    Pk3MapRow{"OwnNameStoredInAModFolder", "pk3room", "stored", Folder::Mod, Start::Map},
                    Pk3MapRow{"JoinedOwnNameDeflatedInThePlayersFolder", "pk3room", "deflated", Folder::Player,
                              Start::Join}),
    [](const testing::TestParamInfo<Pk3MapRow> &info) { return std::string(info.param.name); });

}  // namespace
