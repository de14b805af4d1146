// Soundtracks, moods and the song player on the real audio library: the
// ".mus" reader's table of cases, the mood history, and cross-fades read
// back from the song channels' sources as cls.realTime steps. Songs decode
// through the tests' stand-in MP3 loader.
#include "openal_fixture.h"

#include "common/cmd.h"

using namespace openal_test;

namespace {

class MusicTest : public OpenALTest {
protected:
	std::vector<std::string> musicJobs;

	void SetUp() override
	{
		OpenALTest::SetUp();
		MUSIC_ResetForTest();
		Cvar_Set("s_musicvolume", "0.60");
	}

	void TearDown() override
	{
		OpenALTest::TearDown();
		MUSIC_ResetForTest();
	}

	// A soundtrack file: one line of words per entry, blanks between words.
	void QueueSoundtrack(const std::string &path, const std::vector<std::string> &lines)
	{
		musicJobs.push_back("{\"out\":" + JsonString((game / path).string()) + ",\"lines\":" + WordRows(lines) + "}");
	}

	void QueueSong(const std::string &path)
	{
		musicJobs.push_back("{\"out\":" + JsonString((game / path).string()) + ",\"song\":\"fake\"}");
	}

	void FlushMusic() { RunBatch("music.py", musicJobs); }

	void StartMusic()
	{
		FlushMusic();
		StartSound();
	}

	// One frame of the back end at a real time.
	static void Frame(int realTime)
	{
		cls.realTime = realTime;
		S_Update();
	}

	static float Gain(int channel) { return SourceFloat(song_channels[channel].source, AL_GAIN_LINEAR_BREM); }
	static ALint State(int channel) { return SourceInt(song_channels[channel].source, AL_SOURCE_STATE); }
	static float MusicVolume() { return Cvar_VariableValue("s_musicvolume"); }
};

struct SongExpect {
	const char *alias, *path;
	int mood, flags;
	float volume, fadetime;
};

TEST_F(MusicTest, SoundtrackFilesTableOfCases)
{
	const std::string longAlias(32, 'a');
	const std::string longFile = std::string(58, 'f') + ".mp3";
	std::string seventeen;
	struct Case {
		const char *name;
		std::vector<std::string> lines;
		std::vector<SongExpect> songs;
		std::vector<std::string> messages;
	} cases[] = {
	    {"path, song and loop",
	     {"path music", "normal track1.mp3 extra words", "!NORMAL loop"},
	     {{"normal", "music/track1.mp3", 1, 1, 1.0f, 1.0f}},
	     {}},
	    {"path with its slash, comments and blank lines",
	     {"// the demo", "", "path music/", "normal track1.mp3"},
	     {{"normal", "music/track1.mp3", 1, 0, 1.0f, 1.0f}},
	     {}},
	    {"single word: the alias loses its extension",
	     {"action.mp3", "theme.mp3"},
	     {{"action", "action.mp3", 2, 0, 1.0f, 1.0f}, {"theme", "theme.mp3", -1, 0, 1.0f, 1.0f}},
	     {}},
	    {"song commands",
	     {"a a.mp3", "b b.mp3", "c c.mp3", "d d.mp3", "!a volume 0.5", "!b fadetime 0.4", "!c fadetime 0",
	      "!d interrupt", "!c restart"},
	     {{"a", "a.mp3", -1, 0, 0.5f, 1.0f},
	      {"b", "b.mp3", -1, 0, 1.0f, 0.4f},
	      {"c", "c.mp3", -1, 2, 1.0f, 0.0f},
	      {"d", "d.mp3", -1, 6, 1.0f, 0.0f}},
	     {}},
	    {"bad commands",
	     {"normal n.mp3", "!normal volume", "!normal fadetime 1 2", "!normal shout", "!nothing loop"},
	     {{"normal", "n.mp3", 1, 0, 1.0f, 1.0f}},
	     {"MUSIC_LoadSoundtrackFile: unknown command volume for song normal in music/t.mus (numargs 2).\n",
	      "MUSIC_LoadSoundtrackFile: unknown command fadetime for song normal in music/t.mus (numargs 4).\n",
	      "MUSIC_LoadSoundtrackFile: unknown command shout for song normal in music/t.mus (numargs 2).\n",
	      "MUSIC_LoadSoundtrackFile: song nothing not found, command skipped in music/t.mus.\n"}},
	    {"fields that do not fit are refused",
	     {"path", longAlias + " x.mp3", "path " + std::string(10, 'p'), "normal " + longFile, "a.m", "ok.mp3"},
	     {{"ok", "pppppppppp/ok.mp3", -1, 0, 1.0f, 1.0f}},
	     {"MUSIC_LoadSoundtrackFile: path without a directory in music/t.mus, line skipped.\n",
	      "MUSIC_LoadSoundtrackFile: alias " + longAlias + " too long in music/t.mus, song skipped.\n",
	      "MUSIC_LoadSoundtrackFile: path pppppppppp/" + longFile + " too long in music/t.mus, song skipped.\n",
	      "MUSIC_LoadSoundtrackFile: song name a.m too short in music/t.mus, song skipped.\n"}},
	    {"an over-long word is cut",
	     {"normal " + std::string(70, 'w')},
	     {{"normal", "", 1, 0, 1.0f, 1.0f}},
	     {"MUSIC_LoadSoundtrackFile: argument too long, truncating in music/t.mus\n"}},
	    {"no songs", {"path music"}, {}, {"MUSIC_LoadSoundtrackFile: could not load music/t.mus, no songs defined.\n"}},
	};
	StartMusic();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		QueueSoundtrack("music/t.mus", c.lines);
		FlushMusic();
		captured.clear();
		EXPECT_EQ(MUSIC_LoadSoundtrackFile("music/t"), c.songs.empty() ? 0 : 1);
		ASSERT_EQ(music_numsongs, (int)c.songs.size());
		for (size_t i = 0; i < c.songs.size(); i++) {
			const song_t &s = music_songs[i];
			const SongExpect &e = c.songs[i];
			EXPECT_STREQ(s.alias, e.alias);
			if (e.path[0]) {
				EXPECT_STREQ(s.path, e.path);
			} else {
				EXPECT_EQ(strlen(s.path), 63u);
			}
			EXPECT_EQ(s.mood, e.mood);
			EXPECT_EQ(s.flags, e.flags);
			EXPECT_FLOAT_EQ(s.volume, e.volume);
			EXPECT_FLOAT_EQ(s.fadetime, e.fadetime);
		}
		for (const std::string &m : c.messages) {
			EXPECT_NE(captured.find(m), std::string::npos) << m << "\n" << captured;
		}
	}

	// A seventeenth song is refused; a missing file keeps the songs.
	std::vector<std::string> many;
	for (int i = 0; i < 17; i++) {
		many.push_back("s" + std::to_string(i) + " s.mp3");
	}
	QueueSoundtrack("music/many.mus", many);
	FlushMusic();
	captured.clear();
	EXPECT_EQ(MUSIC_LoadSoundtrackFile("music/many.mus"), 1);
	EXPECT_EQ(music_numsongs, 16);
	EXPECT_NE(captured.find("MUSIC_LoadSoundtrackFile: Too many songs in music/many.mus, skipping s16.\n"),
	          std::string::npos);
	captured.clear();
	EXPECT_EQ(MUSIC_LoadSoundtrackFile("music/missing"), 0);
	EXPECT_NE(captured.find("Couldn't load music/missing.mus\n"), std::string::npos) << captured;
	EXPECT_EQ(music_numsongs, 16);
}

TEST_F(MusicTest, ReturningFromActionSkipsAnInterruptingSong)
{
	StartMusic();
	for (const bool interrupt : {false, true}) {
		SCOPED_TRACE(interrupt);
		MUSIC_ResetForTest();
		std::vector<std::string> lines = {"suspense s.mp3", "normal n.mp3", "action a.mp3"};
		if (interrupt) {
			lines.push_back("!suspense interrupt");
		}
		QueueSoundtrack("music/moods.mus", lines);
		FlushMusic();
		ASSERT_EQ(MUSIC_LoadSoundtrackFile("music/moods"), 1);
		EXPECT_EQ(music_current_mood, mood_normal);  // a soundtrack starts in "normal"
		EXPECT_EQ(music_fallback_mood, mood_normal);
		captured.clear();
		MUSIC_UpdateMood(mood_suspense, mood_normal);
		MUSIC_UpdateMood(mood_action, mood_normal);
		MUSIC_UpdateMood(mood_action, mood_normal);  // the same pair again changes nothing
		MUSIC_UpdateMood(mood_suspense, mood_normal);
		EXPECT_EQ(music_current_mood, interrupt ? mood_normal : mood_suspense);
		EXPECT_NE(captured.find("MUSIC: changing from [ suspense | normal ] to [ action | normal ]\n"),
		          std::string::npos);
		EXPECT_EQ(captured.find("MUSIC: restoring music from action state, skipping [ suspense ] for [ normal ]\n") !=
		              std::string::npos,
		          interrupt);
	}
}

class MusicPlayback : public MusicTest {
protected:
	// The demo's shape: a looping "normal" song, an "action" song that fades
	// over fadeLine's seconds, and one that cannot decode.
	void Load(const std::vector<std::string> &extra = {})
	{
		std::vector<std::string> lines = {"path music", "normal calm.mp3", "action.mp3", "broken broken.mp3",
		                                  "!normal loop", "!action volume 0.5", "!action fadetime 2.5"};
		lines.insert(lines.end(), extra.begin(), extra.end());
		QueueSoundtrack("music/demo.mus", lines);
		QueueSong("music/calm.mp3");
		QueueSong("music/action.mp3");
		FlushMusic();
		vexltest::WriteText(game / "music" / "broken.mp3", "not an mp3");
		StartSound();
		MUSIC_NewSoundtrack("music/demo");
		ASSERT_TRUE(MUSIC_Loaded());
		Frame(1000);
		ASSERT_EQ(State(0), AL_PLAYING);
		captured.clear();
	}
};

TEST_F(MusicPlayback, MoodsCrossFadeBetweenTheTwoChannels)
{
	Load();
	const float normal = MusicVolume(), action = 0.5f * MusicVolume();
	EXPECT_EQ(song_channels[0].song, MUSIC_FindSong("normal"));
	EXPECT_FLOAT_EQ(Gain(0), normal);
	EXPECT_EQ(SourceInt(song_channels[0].source, AL_LOOPING), AL_TRUE);
	EXPECT_EQ(SourceInt(song_channels[0].source, AL_BUFFER), (ALint)song_channels[0].buffer);
	EXPECT_EQ(BufferSamples(song_channels[0].buffer).size(), (size_t)kMp3Samples);

	// Normal to action: the old song falls and the new one rises over two
	// whole seconds (fadetime 2.5), then the old channel stops.
	MUSIC_UpdateMood(mood_action, mood_normal);
	struct {
		int time;
		float in, out;
	} const steps[] = {{1000, 0.0f, 1.0f}, {1500, 0.25f, 0.75f}, {2000, 0.5f, 0.5f}, {2999, 0.9995f, 0.0005f}};
	for (const auto &s : steps) {
		Frame(s.time);
		SCOPED_TRACE(s.time);
		EXPECT_NEAR(Gain(1), action * s.in, 1e-5f);
		EXPECT_NEAR(Gain(0), normal * s.out, 1e-5f);
		EXPECT_EQ(State(0), AL_PLAYING);
	}
	EXPECT_EQ(SourceInt(song_channels[1].source, AL_LOOPING), AL_FALSE);
	Frame(3001);
	EXPECT_EQ(State(0), AL_STOPPED);
	EXPECT_FLOAT_EQ(Gain(1), action);
	EXPECT_EQ(song_channels[1].fade_state, 0);
	EXPECT_EQ(MUSIC_CurrentSongChannel(), 1);
	EXPECT_EQ(music_current_mood, mood_action);  // a faded-out song has not "ended"

	// "playsong" of the playing alias does nothing; a bad command line says how.
	captured.clear();
	Command("playsong action");
	EXPECT_EQ(State(0), AL_STOPPED);
	EXPECT_EQ(song_channels[1].fade_state, 0);
	Command("playsong");
	EXPECT_EQ(captured, "playsong <song alias>\n");

	// The action song does not loop: when it ends the mood falls back.
	alSourceStop(song_channels[1].source);
	Frame(4000);
	EXPECT_EQ(music_current_mood, mood_normal);
	EXPECT_NE(captured.find("MUSIC: Song ended, changing from [ action ] to [ normal ]\n"), std::string::npos);
	// Nothing plays now, so "normal" starts at once on channel 0.
	EXPECT_EQ(song_channels[0].song, MUSIC_FindSong("normal"));
	EXPECT_EQ(State(0), AL_PLAYING);
	EXPECT_FLOAT_EQ(Gain(0), normal);

	// A looping song never ends: its stopped source changes no mood.
	MUSIC_UpdateMood(mood_normal, mood_action);
	alSourceStop(song_channels[0].source);
	Frame(5000);
	EXPECT_EQ(music_current_mood, mood_normal);
	EXPECT_EQ(captured.find("[ normal ] to [ action ]"), std::string::npos);
}

TEST_F(MusicPlayback, InterruptingAndZeroSecondFades)
{
	struct {
		const char *extra;
		bool crossFade;
	} const cases[] = {{"!action interrupt", false}, {"!action fadetime 0.4", true}, {"!action fadetime 0", true}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.extra);
		Load({c.extra});
		MUSIC_UpdateMood(mood_action, mood_normal);
		Frame(2000);
		// The new song is at its full gain at once, the old one stopped.
		const int channel = c.crossFade ? 1 : 0;
		EXPECT_EQ(song_channels[channel].song, MUSIC_FindSong("action"));
		EXPECT_EQ(State(channel), AL_PLAYING);
		EXPECT_FLOAT_EQ(Gain(channel), 0.5f * MusicVolume());
		if (c.crossFade) {
			EXPECT_EQ(State(0), AL_STOPPED);
		}
		EXPECT_EQ(captured.find("OpenAL error"), std::string::npos) << captured;
		TearDown();
		SetUp();
	}
}

TEST_F(MusicPlayback, MusicVolumeCvarAndScriptFade)
{
	Load();
	// "s_musicvolume" changes a steady song at the next frame.
	Cvar_Set("s_musicvolume", "0.3");
	EXPECT_FLOAT_EQ(Gain(0), 0.6f);
	Frame(1100);
	EXPECT_FLOAT_EQ(Gain(0), 0.3f);

	// A script fade from 0.8 to 0.2 over two seconds.
	MUSIC_UpdateVolume(0.8f, 0);
	Frame(1200);
	EXPECT_FLOAT_EQ(Gain(0), 0.3f * 0.8f);
	cls.realTime = 2000;
	MUSIC_UpdateVolume(0.2f, 2);
	for (const auto &[time, volume] : {std::pair{3000, 0.5f}, std::pair{4000, 0.2f}, std::pair{9000, 0.2f}}) {
		Frame(time);
		EXPECT_NEAR(music_volume, volume, 1e-6f);
		EXPECT_NEAR(Gain(0), 0.3f * volume, 1e-6f);
	}
}

TEST_F(MusicPlayback, CommandsAndSongsThatCannotPlay)
{
	Load();
	// A song that does not decode: reported, and the current song, so the
	// mood logic does not retry it.
	captured.clear();
	EXPECT_EQ(MUSIC_PlaySong("broken"), 0);
	EXPECT_NE(captured.find("Could not setup mp3 file!"), std::string::npos) << captured;
	EXPECT_EQ(music_currentsong, MUSIC_FindSong("broken"));
	EXPECT_EQ(MUSIC_PlaySong("nothing"), 1);

	captured.clear();
	Command("loadsoundtrack");
	Command("loadsoundtrack a b");
	EXPECT_EQ(captured, "loadsoundtrack <sound track file>\nloadsoundtrack <sound track file>\n");
	QueueSoundtrack("music/other.mus", {"normal calm.mp3", "!normal loop", "path music", "action action.mp3"});
	FlushMusic();
	Command("loadsoundtrack music/other.mus");
	EXPECT_EQ(music_numsongs, 2);
	EXPECT_EQ(State(0), AL_STOPPED);  // loading stops the songs
	EXPECT_EQ(music_songs[1].sfx, &s_knownSfx[S_RegisterSong("music/action.mp3")]);
	ASSERT_NE(music_songs[0].sfx, nullptr);
	EXPECT_EQ(music_songs[0].sfx->data, nullptr);  // "calm.mp3" without the prefix is missing
	Command("playsong action");
	EXPECT_EQ(State(0), AL_PLAYING);
	EXPECT_FLOAT_EQ(Gain(0), MusicVolume());

	// The same soundtrack named twice loads once; stopping all sounds with
	// the music flag frees it, and "none" silences the music.
	captured.clear();
	MUSIC_NewSoundtrack("MUSIC/DEMO");
	MUSIC_NewSoundtrack("music/demo");
	EXPECT_EQ(captured.find("SOUNDTRACK: Loading"), std::string::npos);
	S_StopAllSounds(1);
	EXPECT_FALSE(MUSIC_Loaded());
	EXPECT_EQ(State(0), AL_STOPPED);
	EXPECT_EQ(music_current_mood, mood_none);
	MUSIC_NewSoundtrack("music/demo");
	EXPECT_NE(captured.find("SOUNDTRACK: Loading music/demo.mus\n"), std::string::npos);
	Frame(6000);
	EXPECT_EQ(State(0), AL_PLAYING);
	MUSIC_NewSoundtrack("none");
	EXPECT_EQ(State(0), AL_STOPPED);
	Frame(7000);
	EXPECT_EQ(State(0), AL_STOPPED);
}

}  // namespace
