// The engine plays a sound through its audio library into a wave file; a
// scripted server over loopback UDP starts and ends sounds in the game.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/cg_public.h"
#include "common/net_chan.h"
#include "sound/snd_public.h"
#include "support_engine.h"
#include "support_udp.h"
#include "tests/support/server_messages.h"

namespace {

namespace fs = std::filesystem;

constexpr int kToneSamples = 4410;

// A developer start opens the console instead of playing the intro, whose
// soundtrack would mix into the output.
// A timed "wait" counts the frame in which it was set, and the first frames
// of a loaded machine can be long: two waits longer than the longest frame
// (5000 ms without a local server) keep the engine running for seconds of
// real time after the sound starts, however long start-up took.
constexpr int kEngineSeconds = 120;

// "+play" of a tone at unity gain (no sound-info entry) on
// the wave-file output leaves, after leading silence, the tone's samples
// on both channels.
// A triangle tone's wave file from the fixture writer, at 44.1 kHz.
std::string ToneFile(int samples, int period)
{
	const fs::path scratch = vexltest::MakeTempDir("tone");
	if (scratch.empty()) {
		return "";
	}
	const fs::path tone = scratch / "e2e_tone.wav";
	vexltest::WriteText(scratch / "jobs.json", "[{\"out\":" + vexltest::JsonString(tone.string()) +
	                                               ",\"rate\":44100,\"bits\":16,\"tone\":[" +
	                                               std::to_string(samples) + "," + std::to_string(period) + "]}]");
	const int status = vexltest::RunCommand(vexltest::FixtureWriter("wav.py") + " batch " +
	                                        vexltest::ShellQuote((scratch / "jobs.json").string()))
	                       .status;
	const std::string file = status == 0 ? vexltest::ReadText(tone) : "";
	fs::remove_all(scratch);
	return file;
}

TEST(SoundOutput, PlayedToneReachesTheWaveFile)
{
	const std::string toneFile = ToneFile(kToneSamples, 100);
	ASSERT_EQ(toneFile.size(), 44u + kToneSamples * 2);
	std::vector<int> expected;
	for (size_t i = 44; i + 1 < toneFile.size(); i += 2) {
		expected.push_back(static_cast<int16_t>(static_cast<uint8_t>(toneFile[i]) |
		                                        (static_cast<uint8_t>(toneFile[i + 1]) << 8)));
	}

	vexltest::EngineLaunch launch = WindowedLaunch();
	ASSERT_FALSE(launch.env.empty()) << "no X server for the client's window";
	launch.args = {"+set",  "developer", "1",    "+set", "s_khz", "44",   "+play",
	               "sound/e2e_tone", "+wait", "6000", "+wait", "6000", "+quit"};
	launch.files = {{".openalrc", "(define devices '(waveout))\n"},
	                {".brem/vexl2/vexl/sound/e2e_tone.wav", toneFile}};
	const EngineRun run = RunEngine(launch, "", kEngineSeconds);
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_NE(run.err.find("44100KHz sound."), std::string::npos) << run.err;

	const vexltest::WaveSound wave =
	    vexltest::ReadWave(vexltest::EngineWaveFile(run.home), vexltest::WaveFile::Finished);
	const std::vector<int> &frames = wave.samples;
	const std::string &header = wave.header;
	EXPECT_NE(header.find("channels=2 rate=44100"), std::string::npos) << header;
	EXPECT_NE(header.find("bits=16"), std::string::npos) << header;
	size_t start = 0;
	while (start < frames.size() && frames[start] == 0) {
		start++;
	}
	start -= start % 2;
	ASSERT_GE(frames.size(), start + expected.size() * 2) << "the tone is not in the file";
	for (size_t i = 0; i < expected.size(); i++) {
		ASSERT_EQ(frames[start + i * 2], expected[i]) << "left, sample " << i;
		ASSERT_EQ(frames[start + i * 2 + 1], expected[i]) << "right, sample " << i;
	}
}

// A sound started in the game, where the player's own entity is the
// listener, plays to its end: a second of a 441 Hz tone is heard in each
// tenth of a second of it, not cut once the frame that started it is over.
// The first wait ends with the map's loading frame; the second lets the
// player enter the game before the sound starts.
TEST(SoundOutput, ASoundPlayedInTheGameIsHeardToItsEnd)
{
	const std::string toneFile = ToneFile(44100, 100);
	ASSERT_EQ(toneFile.size(), 44u + 44100 * 2);
	vexltest::EngineLaunch launch = WindowedLaunch();
	ASSERT_FALSE(launch.env.empty()) << "no X server for the client's window";
	launch.args = {"+set", "developer", "1",    "+set", "s_khz", "44",   "+map", "demo", "+wait", "6000",
	               "+wait", "6000", "+play", "sound/e2e_tone", "+wait", "6000", "+wait", "6000", "+quit"};
	launch.files = {{".openalrc", "(define devices '(waveout))\n"},
	                {".brem/vexl2/vexl/sound/e2e_tone.wav", toneFile}};
	const EngineRun run = RunEngine(launch, "", kEngineSeconds);
	EXPECT_EQ(run.status, 0) << run.err;

	const vexltest::WaveSound wave =
	    vexltest::ReadWave(vexltest::EngineWaveFile(run.home), vexltest::WaveFile::Finished);
	const std::vector<int> &frames = wave.samples;
	const std::string &header = wave.header;
	ASSERT_NE(header.find("channels=2 rate=44100"), std::string::npos) << header;
	const size_t tenth = 4410, total = frames.size() / 2;
	int heard = 0;
	for (size_t first = 0; first + tenth <= total; first += tenth) {
		if (ToneAmplitude(frames, 2, first, tenth, 441.0f, 44100.0f) > 4000.0f) {
			heard++;
		}
	}
	EXPECT_GE(heard, 9) << "tenths of a second with the tone; " << run.err;
}

// The demo soundtrack's
// "normal" song, a lame-made triangle of period 200, played by the
// commands on the wave-file output. MP3 is not sample-exact, so the check is
// the tone's pitch: about one sign change of the left channel every 100
// frames once the song sounds.
TEST(SoundOutput, DemoSongReachesTheWaveFile)
{
	vexltest::EngineLaunch launch = WindowedLaunch();
	ASSERT_FALSE(launch.env.empty()) << "no X server for the client's window";
	launch.args = {"+set", "developer", "1", "+set", "s_khz", "44", "+loadsoundtrack", "music/demo.mus",
	               "+playsong", "normal",
	               "+wait", "6000", "+wait", "6000", "+quit"};
	launch.files = {{".openalrc", "(define devices '(waveout))\n"}};
	const EngineRun run = RunEngine(launch, "", kEngineSeconds);
	EXPECT_EQ(run.status, 0) << run.err;

	const vexltest::WaveSound wave =
	    vexltest::ReadWave(vexltest::EngineWaveFile(run.home), vexltest::WaveFile::Finished);
	const std::vector<int> &frames = wave.samples;
	size_t start = 0;
	while (start < frames.size() && std::abs(frames[start]) < 200) {
		start++;
	}
	start -= start % 2;
	constexpr size_t kWindow = 4410;
	ASSERT_GE(frames.size(), start + kWindow * 2) << "the song is not in the file";
	int changes = 0;
	for (size_t i = 1; i < kWindow; i++) {
		changes += (frames[start + i * 2] < 0) != (frames[start + (i - 1) * 2] < 0);
	}
	EXPECT_NEAR(changes, 44, 4);
}

// An intro song in the user folder whose frames ask the system decoder
// for what makes it divide by zero (after a frame of short blocks, one that
// switches windows to block type 0 with the mixed-block flag, in a low-rate
// stream): the game at its default settings refuses the song with a
// message, keeps running and ends with 0 when its script quits. The fault
// signals go to the engine, as in a player's game.
TEST(SoundOutput, ACraftedIntroSongIsRefusedAndTheGameRunsOn)
{
	const fs::path scratch = vexltest::MakeTempDir("crafted");
	ASSERT_FALSE(scratch.empty());
	const fs::path song = scratch / "intro.mp3";
	vexltest::WriteText(scratch / "jobs.json", "[{\"out\":" + vexltest::JsonString(song.string()) +
	                                               ",\"song\":\"frames\",\"rate\":24000,\"channels\":2,"
	                                               "\"count\":40,\"bad\":5,\"block_type\":0}]");
	ASSERT_EQ(vexltest::RunCommand(vexltest::FixtureWriter("music.py") + " batch " +
	                               vexltest::ShellQuote((scratch / "jobs.json").string()))
	              .status,
	          0);
	const std::string crafted = vexltest::ReadText(song);
	fs::remove_all(scratch);
	ASSERT_FALSE(crafted.empty());

	vexltest::EngineLaunch launch = WindowedLaunch();
	ASSERT_FALSE(launch.env.empty()) << "no X server for the client's window";
	launch.engineTakesFaultSignals = true;
	// The waits run past the intro's start however long the first frames take.
	launch.args = {"+wait", "6000", "+wait", "6000", "+quit"};
	launch.files = {{".openalrc", "(define devices '(waveout))\n"},
	                {".brem/vexl2/vexl/music/intro.mp3", crafted}};
	vexltest::EngineProcess game;
	ASSERT_TRUE(game.Start(launch, "e2e"));
	ASSERT_TRUE(game.Wait(kEngineSeconds * 1000)) << game.Log("stderr.txt");
	const std::string log = game.Log("stderr.txt");
	EXPECT_EQ(game.Status(), 0) << log;
	EXPECT_NE(log.find("alutLoadMP3_BREM: layer III frames with mixed blocks are not supported"), std::string::npos)
	    << log;
	EXPECT_EQ(log.find("Signal"), std::string::npos) << log;
}

// A server played by the test: the handshake, then messages on the net
// channel (fragmented as the server does when long), each sent once.
class ScriptedServer {
public:
	UdpSocket socket;
	int clientPort = 0;

	// Answers the handshake; false when the client never asked.
	bool Accept(int timeoutMs)
	{
		const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
		while (std::chrono::steady_clock::now() < end) {
			std::string packet;
			int from = 0;
			if (!socket.Receive(&packet, 200, &from) || packet.compare(0, 4, "\xff\xff\xff\xff") != 0) {
				continue;
			}
			if (packet.compare(4, 12, "getchallenge") == 0) {
				socket.SendText(from, "challengeResponse 1");
			} else if (packet.compare(4, 8, "connect ") == 0) {
				clientPort = from;
				socket.SendText(from, "connectResponse");
				return true;
			}
		}
		return false;
	}

	void Send(vexltest::ServerMessage &m)
	{
		const int length = m.msg.length;
		if (length < FRAGMENT_SIZE) {
			Packet(sequence, m.msg.data, length, -1);
		} else {
			int start = 0, n = 0;
			do {
				n = std::min(length - start, FRAGMENT_SIZE);
				Packet(sequence, m.msg.data + start, n, start);
				start += n;
			} while (start < length || n == FRAGMENT_SIZE);
		}
		sequence++;
	}

	// Reads what the client sends for up to `ms`, until `enough` of its
	// packets came; their number. The client sends from its frame loop, so
	// they tell that its frames run.
	int ClientPackets(int ms, int enough = INT_MAX)
	{
		const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
		int count = 0;
		while (count < enough) {
			const auto left =
			    std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
			std::string packet;
			int from = 0;
			if (left <= 0) {
				break;
			}
			if (socket.Receive(&packet, (int)left, &from) && from == clientPort) {
				count++;
			}
		}
		return count;
	}

	// Reads the client's packets for 50 ms at least and until one
	// acknowledges the last message sent; false when none did within two
	// minutes. The client takes the messages that came at the start of a
	// frame and says so in the packet that frame sends, before it shows
	// the snapshot and plays its sounds: a message sent only then is taken
	// in a later frame, once the one before is over. Sent at this pace, a
	// server's 20 a second at most, snapshots never pile up in a client
	// whose frames run long (its level load, a busy machine).
	bool Acknowledged()
	{
		using Clock = std::chrono::steady_clock;
		const Clock::time_point start = Clock::now(), paced = start + std::chrono::milliseconds(50),
		                        end = start + std::chrono::minutes(2);
		bool acknowledged = false;
		for (;;) {
			const Clock::time_point now = Clock::now(), until = acknowledged ? paced : end;
			if (now >= until) {
				return acknowledged;
			}
			std::string packet;
			int from = 0;
			const int ms = (int)std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
			if (socket.Receive(&packet, ms, &from) && from == clientPort) {
				acknowledged = acknowledged || Acknowledges(packet, sequence - 1);
			}
		}
	}

private:
	int sequence = 1;

	// Whether a client packet acknowledges the message `number` or a later
	// one: after the net channel's sequence and the client's port, the
	// server id and the last message the client took.
	static bool Acknowledges(const std::string &packet, int number)
	{
		byte buffer[MAX_PACKETLEN];
		if (packet.size() > sizeof(buffer)) {
			return false;
		}
		memcpy(buffer, packet.data(), packet.size());
		msg_t in;
		MSG_Init(&in, buffer, sizeof(buffer));
		in.length = (int)packet.size();
		Netchan_Unscramble(&in);
		MSG_BeginReading(&in);
		if (in.length < 14 || ((uint32_t)MSG_ReadLong(&in) & FRAGMENT_BIT)) {
			return false;
		}
		MSG_ReadShort(&in);
		MSG_ReadLong(&in);
		return MSG_ReadLong(&in) >= number;
	}

	void Packet(int number, const byte *data, int length, int fragmentStart)
	{
		byte buffer[MAX_PACKETLEN];
		msg_t out;
		MSG_Init(&out, buffer, sizeof(buffer));
		MSG_WriteLong(&out, fragmentStart < 0 ? number : (int)((uint32_t)number | FRAGMENT_BIT));
		if (fragmentStart >= 0) {
			MSG_WriteLong(&out, fragmentStart);
			MSG_WriteShort(&out, length);
		}
		MSG_WriteData(&out, data, length);
		Netchan_Scramble(&out);
		socket.Send(clientPort, std::string((const char *)buffer, (size_t)out.length));
	}
};

// Sends snapshots 50 ms apart, reading the client's packets in between,
// until its console holds `text` and it has sent `packets` more since: the
// frames waited for have run. False when the client ended or two minutes
// passed (a loaded machine's sanitizer client can take tens of seconds to
// load a level).
bool SendUntil(ScriptedServer &server, vexltest::EngineProcess &client, const std::string &text, int packets,
               const std::function<void()> &send)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
	bool seen = false;
	int after = 0;
	while (client.Running() && std::chrono::steady_clock::now() < end) {
		send();
		const int got = server.ClientPackets(50);
		if (seen) {
			after += got;
		} else {
			seen = client.Log("stderr.txt").find(text) != std::string::npos;
		}
		if (seen && after >= packets) {
			return true;
		}
	}
	return false;
}

// Ends the client as a player's desktop does, once a packet sent after
// everything before it shows that its frame loop, which takes the request,
// runs.
void EndClient(ScriptedServer &server, vexltest::EngineProcess &client)
{
	server.socket.ReceiveAll(0);
	ASSERT_EQ(server.ClientPackets(60000, 1), 1) << "the frame loop stands still; " << client.Log("stderr.txt");
	client.Signal(SIGTERM);
	ASSERT_TRUE(client.Wait(60000)) << client.Log("stderr.txt");
	EXPECT_EQ(client.Status(), 0) << client.Log("stderr.txt");
}

// The frames of the windows Heard() judges: 20 ms.
constexpr size_t kHeardWindow = 882;

// Windows of 20 ms of the left channel in which a tone sounds.
std::vector<bool> Heard(const std::vector<int> &frames, float hz, float threshold)
{
	std::vector<bool> heard;
	for (size_t first = 0; first + kHeardWindow <= frames.size() / 2; first += kHeardWindow) {
		heard.push_back(ToneAmplitude(frames, 2, first, kHeardWindow, hz, 44100.0f) > threshold);
	}
	return heard;
}

// A client of the scripted server: it announces that it is in the game
// ("activeAction" runs once the first snapshot has been shown).
std::vector<std::string> ScriptedClientArgs(const ScriptedServer &server)
{
	return {"+set", "developer", "1", "+set", "s_khz", "44", "+set", "net_ip", "127.0.0.1",
	        "+set", "activeAction", "echo e2e-in-the-game",
	        "+connect", "127.0.0.1:" + std::to_string(server.socket.Port())};
}

bool InTheGame(const vexltest::EngineProcess &client)
{
	return client.Log("stderr.txt").find("e2e-in-the-game") != std::string::npos;
}

// A scripted server over loopback UDP with strings of the longest length
// everywhere it can put them: a serverinfo, a configstring, a centre print
// and a server command of 1023 characters each leave the client connected.
// Then, at default settings: a loop sound of an entity stops in the frame
// that takes the first snapshot without the entity (in which a sound the
// snapshot starts begins), and the server's "disconnect" stops every
// sound. The client says when it starts and stops a loop; the wave file,
// read where it had got to at each step, says what was heard.
TEST(SoundOutput, AScriptedServersSoundsStopWithTheirEntityAndAtTheDisconnect)
{
	constexpr int kLoop = 1, kLong = 2;
	const float loopHz = 441.0f, longHz = 882.0f;
	vexltest::EngineLaunch launch = WindowedLaunch();
	ASSERT_FALSE(launch.env.empty()) << "no X server for the client's window";
	ScriptedServer server;
	launch.args = ScriptedClientArgs(server);
	launch.args.insert(launch.args.begin(), {"+set", "s_show_sounds", "1"});
	launch.files = {{".openalrc", "(define devices '(waveout))\n"},
	                {".brem/vexl2/vexl/sound/e2e_loop.wav", ToneFile(44100, 100)},
	                {".brem/vexl2/vexl/sound/e2e_long.wav", ToneFile(8 * 44100, 50)}};
	vexltest::EngineProcess client;
	ASSERT_TRUE(client.Start(launch, "e2e"));
	ASSERT_TRUE(server.Accept(60000)) << client.Log("stderr.txt");

	std::string serverInfo = "\\mapname\\demo\\pad\\";
	serverInfo += std::string(MAX_STRING_CHARS - 1 - serverInfo.size(), 'p');
	vexltest::ServerMessage gamestate;
	const entityState_t base = vexltest::Entity(5);
	gamestate.Gamestate(0,
	                    {{CSTR_SERVERINFO, serverInfo},
	                     {CSTR_SYSTEMINFO, "\\sv_serverid\\7"},
	                     {20, std::string(MAX_STRING_CHARS - 1, 'c')},
	                     {CSTR_SOUNDS + kLoop, "sound/e2e_loop.wav"},
	                     {CSTR_SOUNDS + kLong, "sound/e2e_long.wav"}},
	                    {base});
	server.Send(gamestate);

	entityState_t speaker = base;
	speaker.loopSound = kLoop;
	speaker.loopSoundVolume = 1.0f;
	speaker.loopSoundMinDist = 10000.0f;
	const serverSound_t startLong = {{0, 0, 0}, 0, ENTCHANNEL_LOCAL, kLong, {0, 0}, -1.0f, -1.0f, 0};
	const std::string longCommand = "print \"" + std::string(MAX_STRING_CHARS - 1 - 8, 'l') + "\"";
	ASSERT_EQ(longCommand.size(), (size_t)MAX_STRING_CHARS - 1);
	// Server commands are resent until surely read; the client keeps only
	// numbers it has not seen.
	std::vector<std::string> commands;
	int serverTime = 1000;
	// One snapshot, taken by the client.
	auto snapshot = [&](bool loop, std::vector<serverSound_t> sounds, bool centrePrint) {
		vexltest::SnapshotFields f;
		f.serverTime = serverTime;
		serverTime += 50;
		if (loop) {
			f.entities = {{&base, &speaker}};
		}
		f.sounds = std::move(sounds);
		vexltest::ServerMessage m;
		for (size_t i = commands.size() > 3 ? commands.size() - 3 : 0; i < commands.size(); i++) {
			m.ServerCommand((int)i + 1, commands[i].c_str());
		}
		if (centrePrint) {
			m.Print(std::string(MAX_STRING_CHARS - 1, 'z').c_str());
		}
		m.Snapshot(f);
		server.Send(m);
		return server.Acknowledged();
	};
	// How often the client has printed a line so far.
	const auto printed = [&](const std::string &line) {
		const std::string err = client.Log("stderr.txt");
		size_t n = 0;
		for (size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) {
			n++;
		}
		return n;
	};
	const std::string started = "started loop - sound/e2e_loop.wav\n",
	                  stopped = "stopped loop - sound/e2e_loop.wav\n";

	// Snapshots until the player is in the game (a loaded machine can take
	// seconds for the first frames of the level), then with the loop's
	// entity until the loop has started, and for a second of snapshots
	// more, the longest command and centre print on the way.
	while (!InTheGame(client)) {
		ASSERT_TRUE(snapshot(false, {}, false)) << "the frame loop stands still; " << client.Log("stderr.txt");
	}
	commands.push_back(longCommand);
	commands.push_back("updatemenus");
	// The mixer writes the wave file at its own pace, which a busy machine
	// slows: each sound goes on until the file holds it. Only what came
	// after the step is read: a read of the whole file takes longer the
	// longer the game has run, and while it lasts no snapshot starts the
	// long sound again, which can end before the disconnect comes.
	const std::string output = vexltest::EngineWaveFile(client.Home());
	const auto heardSince = [&](float hz, size_t from) {
		const vexltest::WaveSound wave = vexltest::ReadWave(output, vexltest::WaveFile::Unfinished, from);
		const std::vector<bool> heard = Heard(wave.samples, hz, 2000.0f);
		return (int)std::count(heard.begin(), heard.end(), true);
	};
	const size_t entering = vexltest::WaveMark(output);
	for (int i = 0; i < 20 || printed(started) == 0 || heardSince(loopHz, entering) < 10; i++) {
		ASSERT_LT(i, 2400) << "the loop never sounded; " << client.Log("stderr.txt");
		ASSERT_TRUE(snapshot(true, {}, i == 0)) << "the frame loop stands still; " << client.Log("stderr.txt");
	}
	ASSERT_EQ(printed(stopped), 0u) << "the loop stopped while its entity was there; " << client.Log("stderr.txt");

	// The entity leaves in the snapshot that starts the long sound, and the
	// loop stops in the frame that takes it: it has said so by the time the
	// client takes the next one.
	const size_t leaving = vexltest::WaveMark(output);
	ASSERT_TRUE(snapshot(false, {startLong}, false)) << client.Log("stderr.txt");
	ASSERT_TRUE(snapshot(false, {startLong}, false)) << client.Log("stderr.txt");
	EXPECT_EQ(printed(stopped), 1u) << client.Log("stderr.txt");
	const size_t loopStopped = vexltest::WaveMark(output);
	// Every snapshot starts the long sound again on its channel, for two
	// seconds of snapshots at least, and until the file holds half a second
	// of it.
	for (int i = 0; i < 40 || heardSince(longHz, leaving) < 25; i++) {
		ASSERT_LT(i, 2400) << "the long sound never sounded; " << client.Log("stderr.txt");
		ASSERT_TRUE(snapshot(false, {startLong}, false)) << client.Log("stderr.txt");
	}
	// The clean-up after the disconnect stops every sound, and then sets
	// the renderer up again for the menus, which it says.
	const std::string menus = "Setting up Shaders\n";
	const size_t disconnecting = vexltest::WaveMark(output), shadersBefore = printed(menus);
	commands.push_back("disconnect");
	ASSERT_TRUE(snapshot(false, {}, false)) << client.Log("stderr.txt");
	bool disconnected = false;
	for (int waited = 0; waited < 1200 && !disconnected && client.Running(); waited++) {
		usleep(100000);
		disconnected = printed(menus) > shadersBefore;
	}
	ASSERT_TRUE(disconnected) << client.Log("stderr.txt");
	const size_t afterTheDisconnect = vexltest::WaveMark(output);
	// A second of what the player hears after it.
	for (int waited = 0; waited < 1200 && vexltest::WaveMark(output) < afterTheDisconnect + 44100; waited++) {
		usleep(100000);
	}
	client.Signal(SIGTERM);
	ASSERT_TRUE(client.Wait(60000));
	EXPECT_EQ(client.Status(), 0);
	const std::string err = client.Log("stderr.txt");
	EXPECT_EQ(err.find("Illegible"), std::string::npos) << err;
	EXPECT_NE(err.find(std::string(MAX_STRING_CHARS - 1 - 8, 'l')), std::string::npos) << "the long print";
	EXPECT_EQ(err.find("beyond the client's backup"), std::string::npos) << err;
	EXPECT_EQ(printed(started), 1u) << err;

	const vexltest::WaveSound wave =
	    vexltest::ReadWave(vexltest::EngineWaveFile(client.Home()), vexltest::WaveFile::Finished);
	const std::vector<int> &frames44 = wave.samples;
	const std::string &header = wave.header;
	ASSERT_NE(header.find("channels=2 rate=44100"), std::string::npos) << header;
	// In windows of 20 ms: what was written before a step was mixed before
	// it, and sounds up to it; the mixer may be amid a period of a few tens
	// of milliseconds when a step comes, so what comes after is judged from
	// 200 ms on.
	const std::vector<bool> loop = Heard(frames44, loopHz, 2000.0f), longTone = Heard(frames44, longHz, 2000.0f);
	const int window = (int)kHeardWindow, late = 10;
	const int leftAt = (int)(leaving / window), stoppedAt = (int)(loopStopped / window),
	          disconnectAt = (int)(disconnecting / window), quietAt = (int)(afterTheDisconnect / window);
	const auto heardIn = [](const std::vector<bool> &heard, int from, int to) {
		for (int i = std::max(from, 0); i < to && i < (int)heard.size(); i++) {
			if (heard[i]) {
				return true;
			}
		}
		return false;
	};
	// What was heard, window by window: the loop (L), the long sound (T),
	// both (B) or neither (.).
	std::string heard;
	for (size_t i = 0; i < loop.size(); i++) {
		heard += loop[i] ? (longTone[i] ? 'B' : 'L') : (longTone[i] ? 'T' : '.');
	}
	EXPECT_TRUE(heardIn(loop, leftAt - 10, leftAt)) << "the loop sounded up to its entity's leaving at " << leftAt
	                                               << ":\n" << heard;
	EXPECT_FALSE(heardIn(loop, stoppedAt + late, INT_MAX)) << "the loop played on after " << stoppedAt << ":\n"
	                                                       << heard;
	EXPECT_FALSE(heardIn(longTone, 0, leftAt)) << "the long sound before its start at " << leftAt << ":\n" << heard;
	EXPECT_TRUE(heardIn(longTone, disconnectAt - 25, disconnectAt))
	    << "the long sound sounded up to the disconnect at " << disconnectAt << ":\n" << heard;
	EXPECT_FALSE(heardIn(longTone, quietAt + late, INT_MAX))
	    << "the long sound outlived the disconnect at " << quietAt << ":\n" << heard;
	EXPECT_GE((int)longTone.size(), quietAt + late + 25) << "the half second after the disconnect";
}

// A scripted server that sends players scaled by NaN, infinities and absurd
// factors, then a player state at NaN with sounds at no number and with
// volumes and distances that are none: under the sanitizers the client
// draws on (leaving those out), its sound system refuses them without a
// word from the audio library frame after frame, it stays connected and
// ends cleanly.
TEST(SoundOutput, AScriptedServersNonFiniteScalesAndOriginLeaveTheClientConnected)
{
	constexpr int kTone = 1;
	vexltest::EngineLaunch launch = WindowedLaunch();
	ASSERT_FALSE(launch.env.empty()) << "no X server for the client's window";
	ScriptedServer server;
	launch.args = ScriptedClientArgs(server);
	launch.files = {{".openalrc", "(define devices '(null))\n"},
	                {".brem/vexl2/vexl/sound/e2e_tone.wav", ToneFile(4410, 100)}};
	vexltest::EngineProcess client;
	ASSERT_TRUE(client.Start(launch, "e2e"));
	ASSERT_TRUE(server.Accept(60000)) << client.Log("stderr.txt");

	// Entities below 64 without a model index are players, drawn with the
	// player's TIKI model; they stand in front of the view.
	std::vector<entityState_t> players;
	for (int number = 5; number < 10; number++) {
		entityState_t e = vexltest::Entity(number, 64.0f + 8 * number);
		e.scale = 1;
		players.push_back(e);
	}
	vexltest::ServerMessage gamestate;
	gamestate.Gamestate(0,
	                    {{CSTR_SERVERINFO, "\\mapname\\demo"},
	                     {CSTR_SYSTEMINFO, "\\sv_serverid\\7"},
	                     {CSTR_SOUNDS + kTone, "sound/e2e_tone.wav"}},
	                    players);
	server.Send(gamestate);

	int serverTime = 1000;
	auto snapshot = [&](const std::vector<float> &scales, float originX, std::vector<serverSound_t> sounds) {
		vexltest::SnapshotFields f;
		f.serverTime = serverTime;
		serverTime += 50;
		f.ps.origin[0] = originX;
		std::vector<entityState_t> now = players;
		for (size_t i = 0; i < now.size() && i < scales.size(); i++) {
			now[i].scale = scales[i];
		}
		for (size_t i = 0; i < now.size(); i++) {
			f.entities.push_back({&players[i], &now[i]});
		}
		f.sounds = std::move(sounds);
		vexltest::ServerMessage m;
		m.Snapshot(f);
		server.Send(m);
	};
	const std::vector<float> hostile = {NAN, INFINITY, -INFINITY, 1e30f, 1};
	auto sound = [](float x, float volume, float minDist) {
		return serverSound_t{{x, 0, 0}, 0, ENTCHANNEL_AUTO, kTone, {0, 0}, volume, minDist, 0};
	};
	const std::vector<serverSound_t> nonFinite = {sound(NAN, -1, -1), sound(-INFINITY, -1, -1),
	                                              sound(0, NAN, -1),  sound(0, INFINITY, -1),
	                                              sound(0, -1, NAN),  sound(0, -1, INFINITY)};

	// Each step goes on until the client has shown what it was sent, for
	// as many frames as a player's second has.
	ASSERT_TRUE(SendUntil(server, client, "e2e-in-the-game", 0, [&] { snapshot({}, 0, {}); }))
	    << client.Log("stderr.txt");
	ASSERT_TRUE(SendUntil(server, client, "RE_AddRefEntityToScene: entity 5 with scale nan ignored", 30,
	                      [&] { snapshot(hostile, 0, {}); }))
	    << client.Log("stderr.txt");
	ASSERT_TRUE(SendUntil(server, client, "RE_RenderScene: a non-finite view origin shows nothing", 30,
	                      [&] { snapshot(hostile, NAN, nonFinite); }))
	    << client.Log("stderr.txt");
	// Still connected: it keeps sending its commands on the channel.
	ASSERT_TRUE(SendUntil(server, client, "", 30, [&] { snapshot({}, 0, {}); })) << client.Log("stderr.txt");
	ASSERT_NO_FATAL_FAILURE(EndClient(server, client));

	const std::string err = client.Log("stderr.txt");
	EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
	EXPECT_EQ(err.find("********************\nERROR:"), std::string::npos) << err;
	EXPECT_NE(err.find("S_Respatialize: a non-finite listener ignored"), std::string::npos) << err;
	EXPECT_NE(err.find("S_StartSound: a sound with a non-finite origin, volume or distance skipped"),
	          std::string::npos)
	    << err;
	EXPECT_EQ(err.find("OpenAL error"), std::string::npos) << err;
	// What stays unusable frame after frame is said once.
	for (const char *line : {"RE_AddRefEntityToScene: entity 5 with scale nan ignored\n",
	                         "RE_RenderScene: a non-finite view origin shows nothing\n"}) {
		const size_t first = err.find(line);
		EXPECT_NE(first, std::string::npos) << line;
		EXPECT_EQ(err.find(line, first + 1), std::string::npos) << line;
	}
}

// A client of a scripted server whose game state names tones of their own
// pitch, half a second each, as sounds 1 to n: periods of 40, 44, ...
// samples (1102 Hz down), none a harmonic of another.
class TonesOfAScriptedServer {
public:
	std::vector<float> hz;

	// The client joins and is in the game.
	void Join(int tones)
	{
		vexltest::EngineLaunch launch = WindowedLaunch();
		ASSERT_FALSE(launch.env.empty()) << "no X server for the client's window";
		launch.args = ScriptedClientArgs(server);
		launch.files = {{".openalrc", "(define devices '(waveout))\n"}};
		std::vector<std::pair<int, std::string>> configstrings = {{CSTR_SERVERINFO, "\\mapname\\demo"},
		                                                          {CSTR_SYSTEMINFO, "\\sv_serverid\\7"}};
		for (int i = 0; i < tones; i++) {
			const int period = 40 + 4 * i;
			hz.push_back(44100.0f / (float)period);
			const std::string name = "sound/e2e_pair" + std::to_string(i) + ".wav";
			launch.files.push_back({".brem/vexl2/vexl/" + name, ToneFile(22050, period)});
			configstrings.push_back({CSTR_SOUNDS + 1 + i, name});
		}
		ASSERT_TRUE(client.Start(launch, "e2e"));
		ASSERT_TRUE(server.Accept(60000)) << client.Log("stderr.txt");
		vexltest::ServerMessage gamestate;
		gamestate.Gamestate(0, configstrings, {});
		server.Send(gamestate);
		const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
		while (!InTheGame(client)) {
			ASSERT_LT(std::chrono::steady_clock::now(), end) << "not in the game; " << client.Log("stderr.txt");
			Send({});
			ASSERT_NO_FATAL_FAILURE(AClientPacket());
		}
	}

	// One snapshot starting the tones (indexes from 0) on the player, where
	// the listener is, on the channel where no sound replaces another.
	void Send(const std::vector<int> &tones)
	{
		vexltest::SnapshotFields f;
		f.serverTime = serverTime;
		serverTime += 50;
		for (const int i : tones) {
			f.sounds.push_back({{0, 0, 0}, 0, ENTCHANNEL_AUTO, (int16_t)(1 + i), {0, 0}, -1.0f, -1.0f, 0});
		}
		vexltest::ServerMessage m;
		m.Snapshot(f);
		server.Send(m);
	}

	// Quiet snapshots while the tones sound.
	void Pause()
	{
		for (int k = 0; k < 12; k++) {
			ASSERT_NO_FATAL_FAILURE(AClientPacket());
			Send({});
		}
	}

	// 50 ms, and then a packet the client sent after them. Snapshots sent
	// at this pace reach a client whose frames run long (its level load,
	// its first frames in the world, a busy machine) a few at a time: it
	// never falls a whole snapshot backup behind, which loses the sounds of
	// the oldest.
	void AClientPacket()
	{
		server.ClientPackets(50);
		ASSERT_EQ(server.ClientPackets(120000, 1), 1) << "the frame loop stands still; " << client.Log("stderr.txt");
	}

	// Ends the client once the last tone has sounded; the loudest 100 ms
	// of each tone in the wave file.
	std::vector<float> Finish()
	{
		server.ClientPackets(1000);
		std::vector<float> loudest(hz.size(), 0.0f);
		EndClient(server, client);
		// Else the client took snapshots too late to play their sounds.
		const std::string log = client.Log("stderr.txt");
		EXPECT_EQ(log.find("beyond the client's backup"), std::string::npos) << log;
		const vexltest::WaveSound wave =
		    vexltest::ReadWave(vexltest::EngineWaveFile(client.Home()), vexltest::WaveFile::Finished);
		const std::vector<int> &frames = wave.samples;
		const std::string &header = wave.header;
		EXPECT_NE(header.find("channels=2 rate=44100"), std::string::npos) << header;
		// Windows of 100 ms tell pitches 10 Hz apart.
		constexpr size_t kWindow = 4410;
		for (size_t i = 0; i < hz.size(); i++) {
			for (size_t first = 0; first + kWindow <= frames.size() / 2; first += kWindow / 2) {
				loudest[i] = std::max(loudest[i], ToneAmplitude(frames, 2, first, kWindow, hz[i], 44100.0f));
			}
		}
		return loudest;
	}

private:
	ScriptedServer server;
	vexltest::EngineProcess client;
	int serverTime = 1000;
};

// Ten sounds of their own pitch, each in the first of two snapshots sent
// back to back: the client takes both in one frame and the module shows
// only the second, yet every sound reaches the wave file.
TEST(SoundOutput, TheSoundsOfSnapshotsArrivingTogetherAreAllPlayed)
{
	constexpr int kSounds = 10;
	TonesOfAScriptedServer game;
	ASSERT_NO_FATAL_FAILURE(game.Join(kSounds));
	for (int i = 0; i < kSounds; i++) {
		game.Send({i});
		game.Send({});
		ASSERT_NO_FATAL_FAILURE(game.Pause());
	}
	const std::vector<float> loudest = game.Finish();
	for (int i = 0; i < kSounds; i++) {
		EXPECT_GT(loudest[i], 2000.0f) << "sound " << i << " at " << game.hz[i] << " Hz";
	}
}

// Sounds that start in one frame of the client, two in one snapshot (a
// footstep and a door) or one in each of two snapshots sent back to back,
// sound together, each on a channel of its own: every one reaches the wave
// file.
TEST(SoundOutput, SoundsStartedInOneFrameAreAllHeard)
{
	const std::vector<std::vector<std::vector<int>>> rounds = {{{0, 1}}, {{2}, {3}}, {{4, 5}}, {{6}, {7}}};
	TonesOfAScriptedServer game;
	ASSERT_NO_FATAL_FAILURE(game.Join(8));
	for (const auto &snapshots : rounds) {
		for (const std::vector<int> &tones : snapshots) {
			game.Send(tones);
		}
		ASSERT_NO_FATAL_FAILURE(game.Pause());
	}
	const std::vector<float> loudest = game.Finish();
	for (size_t i = 0; i < loudest.size(); i++) {
		EXPECT_GT(loudest[i], 2000.0f) << "sound " << i << " at " << game.hz[i] << " Hz";
	}
}

// A client-game module that calls the three music slots (the soundtrack,
// the mood, the volume) plays the demo's normal song in a local game, then
// fades it out over two seconds. The song's loudness tells both.
TEST(SoundOutput, AModuleThroughItsMusicSlotsPlaysAndFadesASong)
{
	vexltest::EngineLaunch launch = WindowedLaunch();
	ASSERT_FALSE(launch.env.empty()) << "no X server for the client's window";
	const fs::path data = vexltest::MakeTempDir("musicdata");
	fs::create_directories(data / "vexl");
	const fs::path demo = fs::path(VEXL_BINARY_DIR) / "demo/vexl";
	for (const fs::directory_entry &entry : fs::directory_iterator(demo)) {
		if (entry.path().filename() != "cgame.so") {
			fs::create_symlink(entry.path(), data / "vexl" / entry.path().filename());
		}
	}
	fs::copy_file(VEXL_MUSIC_CGAME, data / "vexl/cgame.so");
	launch.dataDir = data.string();
	launch.args = {"+set", "developer", "1", "+set", "s_khz", "44", "+map", "demo"};
	launch.files = {{".openalrc", "(define devices '(waveout))\n"}};
	vexltest::EngineProcess game;
	ASSERT_TRUE(game.Start(launch, "e2e"));
	bool fading = false;
	for (int waited = 0; waited < 90000 && !fading && game.Running(); waited += 100) {
		fading = game.Log("stderr.txt").find("music module: fading") != std::string::npos;
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	ASSERT_TRUE(fading) << game.Log("stderr.txt");
	std::this_thread::sleep_for(std::chrono::milliseconds(3000));
	game.Signal(SIGTERM);
	ASSERT_TRUE(game.Wait(60000));
	EXPECT_EQ(game.Status(), 0);
	fs::remove_all(data);

	const vexltest::WaveSound wave =
	    vexltest::ReadWave(vexltest::EngineWaveFile(game.Home()), vexltest::WaveFile::Finished);
	const std::vector<int> &frames = wave.samples;
	const std::string &header = wave.header;
	ASSERT_NE(header.find("channels=2 rate=44100"), std::string::npos) << header;
	// The song's loudness (root mean square of the left channel) in windows
	// of 100 ms.
	std::vector<float> level;
	for (size_t first = 0; first + 4410 <= frames.size() / 2; first += 4410) {
		double sum = 0;
		for (size_t i = first; i < first + 4410; i++) {
			sum += (double)frames[i * 2] * frames[i * 2];
		}
		level.push_back((float)std::sqrt(sum / 4410));
	}
	const auto loudest = std::max_element(level.begin(), level.end());
	ASSERT_NE(loudest, level.end());
	const float full = *loudest;
	ASSERT_GT(full, 2000.0f) << "the song never sounded";
	// The song falls from 80 % to 20 % of its loudest: 1.2 s of a linear
	// fade of two seconds of game time, which a loaded local game (200 ms a
	// frame at most) can only stretch. The output may drop out for a window
	// now and then: the fade is read where the song last had each level.
	auto lastAbove = [&](float share) {
		for (size_t i = level.size(); i-- > 0;) {
			if (level[i] >= share * full) {
				return (int)i;
			}
		}
		return -1;
	};
	EXPECT_GE(lastAbove(0.2f) - lastAbove(0.8f), 8);
	EXPECT_LT(lastAbove(0.05f) + 1, (int)level.size()) << "the song never ended";
}

}  // namespace
