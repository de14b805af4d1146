// The sound front end over the real file system, with a recording back end:
// a test double that starts as the real back end does (fills the hooks,
// reads the sound-info files) and logs every hook call as a line of text.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "sound/snd_local.h"
#include "tests/support/drop_error.h"
#include "tests/support/print_capture.h"
#include "tests/support/temp_dir.h"
#include "world/alias.h"

namespace sound_test {

namespace fs = std::filesystem;

using vexltest::captured;
using vexltest::DropError;
using vexltest::JsonString;

// What the recording back end was asked, in order.
inline std::vector<std::string> calls;

inline std::string Num(float v)
{
	std::ostringstream s;
	s << v;
	return s.str();
}

inline std::string Vec(const vec3_t v)
{
	return v ? Num(v[0]) + "," + Num(v[1]) + "," + Num(v[2]) : "null";
}

// Sounds are logged by name, so that expectations need no handle numbers.
inline std::string SfxName(sfxHandle_t sfx)
{
	return sfx > 0 && sfx < s_numSfx ? s_knownSfx[sfx].name : std::to_string(sfx);
}

namespace recording {

inline void StartSound(const vec3_t origin, int entnum, int entchannel, sfxHandle_t sfx, float volume, float minDist)
{
	calls.push_back("StartSound " + Vec(origin) + " " + std::to_string(entnum) + " " + std::to_string(entchannel) +
	                " " + SfxName(sfx) + " " + Num(volume) + " " + Num(minDist));
}
inline void ClearLoopingSounds() { calls.push_back("ClearLoopingSounds"); }
inline void AddLoopingSound(const vec3_t origin, const vec3_t velocity, sfxHandle_t sfx, float volume, float minDist)
{
	calls.push_back("AddLoopingSound " + Vec(origin) + " " + Vec(velocity) + " " + SfxName(sfx) + " " + Num(volume) +
	                " " + Num(minDist));
}
inline void Respatialize(int entnum, const vec3_t origin, vec3_t axis[3])
{
	listener_number = entnum;  // as the back end keeps it
	calls.push_back("Respatialize " + std::to_string(entnum) + " " + Vec(origin) + " " + Vec(axis[0]));
}
inline void StopAllSounds(int stopMusic) { calls.push_back("StopAllSounds " + std::to_string(stopMusic)); }
inline void Update() { calls.push_back("Update"); }
inline void StopSound(int entnum, int entchannel)
{
	calls.push_back("StopSound " + std::to_string(entnum) + " " + std::to_string(entchannel));
}
inline void SetReverb(int type, float level)
{
	calls.push_back("SetReverb " + std::to_string(type) + " " + Num(level));
}

// Fills the eight hooks with the recorders, or empties them.
inline void SetHooks(bool on)
{
	S_real_StartSound = on ? StartSound : nullptr;
	S_real_ClearLoopingSounds = on ? ClearLoopingSounds : nullptr;
	S_real_AddLoopingSound = on ? AddLoopingSound : nullptr;
	S_real_Respatialize = on ? Respatialize : nullptr;
	S_real_StopAllSounds = on ? StopAllSounds : nullptr;
	S_real_Update = on ? Update : nullptr;
	S_real_StopSound = on ? StopSound : nullptr;
	S_real_SetReverb = on ? SetReverb : nullptr;
}

inline int Init()
{
	calls.push_back("Init");
	SetHooks(true);
	load_sfx_info();
	return 1;
}

inline void Shutdown() { calls.push_back("Shutdown"); }

}  // namespace recording

inline const char *const kSoundCommands[] = {"play", "soundlist", "soundinfo", "sounddump"};

class SoundTest : public testing::Test {
protected:
	fs::path root, game;
	std::vector<std::string> wavJobs, infoJobs;

	void SetUp() override
	{
		root = vexltest::MakeTempDir("sound");
		ASSERT_FALSE(root.empty());
		game = root / "base" / BASEGAME;
		for (const fs::path &p : {game, root / "cd", root / "user", root / "out"}) {
			fs::create_directories(p);
		}
		com_developer = Cvar_Get("developer", "0", 0);
		Cvar_Set("developer", "1");
		Cvar_Set("s_initsound", "1");
		Cvar_Set("s_khz", "22");
		Cvar_Set("s_loadas8bit", "0");
		s_registration_sequence = 0;
		S_SetBackEndForTest(recording::Init, recording::Shutdown);
		calls.clear();
		vexltest::StartPrintCapture();
	}

	void TearDown() override
	{
		// A test that stopped sound itself leaves its registry, which a full
		// shutdown of stopped sound does not touch: started again, sound is
		// shut down in full, so the next test starts with no sounds.
		if (!s_soundStarted && s_numSfx > 0) {
			S_Init(0);
		}
		S_Shutdown(1);
		for (const char *name : kSoundCommands) {
			Cmd_RemoveCommand(name);
		}
		S_SetBackEndForTest(nullptr, nullptr);
		recording::SetHooks(false);
		listener_number = 0;
		Alias_Clear();
		vexltest::StopPrintCapture();
		Cvar_Set("developer", "0");
		if (FS_Initialized()) {
			FS_Shutdown();
		}
		fs::remove_all(root);
	}

	// Starts the file system on the scratch game directory, or on the built
	// demo content.
	void StartFiles(const fs::path &base = {})
	{
		FlushWriters();
		vexltest::SetGameDirs({base.empty() ? root / "base" : base, root / "cd", root / "user", root / "out"});
		FS_Startup(BASEGAME);
	}

	// Starts sound after the file system; forgets what start-up printed and
	// asked of the back end.
	void StartSound()
	{
		if (!FS_Initialized()) {
			StartFiles();
		}
		S_Init(1);
		captured.clear();
		calls.clear();
	}

	// Queues a WAV file of tests/fixtures/wav.py: game path and the job's
	// members (JSON without the braces).
	void QueueWav(const std::string &path, const std::string &fields)
	{
		std::string job = "{\"out\":" + JsonString((game / path).string());
		if (!fields.empty()) {
			job += "," + fields;
		}
		wavJobs.push_back(job + "}");
	}

	// Queues a sound-info file of tests/fixtures/soundinfo.py, one
	// statement a line, words separated by blanks.
	void QueueInfo(const std::string &path, const std::vector<std::string> &lines)
	{
		infoJobs.push_back("{\"out\":" + JsonString((game / path).string()) + ",\"statements\":" + WordRows(lines) +
		                   "}");
	}

	// Lines of blank-separated words as a JSON list of lists of words.
	static std::string WordRows(const std::vector<std::string> &lines)
	{
		std::vector<std::string> rows;
		for (const std::string &line : lines) {
			std::vector<std::string> words;
			std::istringstream in(line);
			for (std::string w; in >> w;) {
				words.push_back(JsonString(w));
			}
			rows.push_back(vexltest::JsonArray(words));
		}
		return vexltest::JsonArray(rows);
	}

	// Runs a fixture writer's batch of jobs and empties it; returns what the
	// writer printed.
	std::string RunBatch(const char *script, std::vector<std::string> &jobs)
	{
		if (jobs.empty()) {
			return {};
		}
		const fs::path file = root / "jobs.json";
		vexltest::WriteText(file, vexltest::JsonArray(jobs));
		jobs.clear();
		const std::string cmd = vexltest::FixtureWriter(script) + " batch " + vexltest::ShellQuote(file.string());
		const vexltest::CommandResult result = vexltest::RunCommand(cmd);
		EXPECT_EQ(result.status, 0) << cmd;
		fs::remove(file);
		return result.output;
	}

	// Runs the queued writers; returns the lines the WAV writer printed.
	std::vector<std::string> FlushWriters()
	{
		std::vector<std::string> lines;
		for (const fs::path &dir : {game / "sound", game / "global"}) {
			fs::create_directories(dir);
		}
		std::istringstream out(RunBatch("wav.py", wavJobs));
		for (std::string line; std::getline(out, line);) {
			lines.push_back(line);
		}
		RunBatch("soundinfo.py", infoJobs);
		return lines;
	}

	// Runs a console command line at once.
	static void Command(const char *line) { Cmd_ExecuteString(line); }
};

}  // namespace sound_test
