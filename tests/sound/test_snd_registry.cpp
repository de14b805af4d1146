// The registry: names, registration passes, failed loads and MP3 bytes.
#include "sound_fixture.h"

using namespace sound_test;

namespace {

// Four 16-bit samples for tests that only need a file that loads. The text is a list of fields
// without outer braces.
const char *const kShortWav = R"("rate": 44100, "bits": 16, "samples": [1, 2, 3, 4])";

}  // namespace

// Entries are matched by exact case, so the two spellings get two handles. The info entry is
// written in a third spelling, so neither name can match it byte for byte.
TEST_F(SoundTest, SameNameIsOneSoundAndCaseMakesAnother)
{
	QueueWav("sound/a.wav", kShortWav);
	QueueWav("sound/A.wav", kShortWav);
	QueueInfo("global/sound0.txt", {"sound SOUND/a.WAV", "mindist 50"});
	StartSound();

	const sfxHandle_t lower = S_RegisterSound("sound/a.wav");
	EXPECT_EQ(captured, "Trying to load sound file sound/a.wav\n");
	captured.clear();
	EXPECT_EQ(S_RegisterSound("sound/a.wav"), lower);
	EXPECT_EQ(captured, "");  // not loaded again

	const sfxHandle_t upper = S_RegisterSound("sound/A.wav");
	EXPECT_GT(lower, 0);
	EXPECT_GT(upper, 0);
	EXPECT_NE(upper, lower);
	// The sound-info lookup ignores case: both take the one entry.
	EXPECT_EQ(s_knownSfx[lower].info_index, 1);
	EXPECT_EQ(s_knownSfx[upper].info_index, 1);
}

// Three fates are checked. A sound registered outside a pass survives, one asked for again in the
// second pass survives with its old handle, and one known only from the first pass is freed.
TEST_F(SoundTest, PassFreesWhatItDidNotAskFor)
{
	for (const char *name : {"sound/kept.wav", "sound/a.wav", "sound/b.wav", "sound/c.wav"}) {
		QueueWav(name, kShortWav);
	}
	StartSound();
	const sfxHandle_t kept = S_RegisterSound("sound/kept.wav");  // outside any pass
	S_BeginRegistration();
	const sfxHandle_t a = S_RegisterSound("sound/a.wav");
	const sfxHandle_t b = S_RegisterSound("sound/b.wav");
	// Taken while kept, a and b are all loaded. Only b goes later, so a lower total shows that its
	// samples were released and not just its name.
	const int bytes = Z_TagBytes(TAG_SOUND);

	S_BeginRegistration();
	EXPECT_EQ(S_RegisterSound("sound/a.wav"), a);
	S_EndRegistration();
	EXPECT_STREQ(s_knownSfx[0].name, "***DEFAULT***");
	EXPECT_STREQ(s_knownSfx[kept].name, "sound/kept.wav");
	EXPECT_STREQ(s_knownSfx[a].name, "sound/a.wav");
	EXPECT_STREQ(s_knownSfx[b].name, "");
	EXPECT_EQ(s_knownSfx[b].data, nullptr);
	EXPECT_LT(Z_TagBytes(TAG_SOUND), bytes);

	// The freed entry is taken before the registry grows.
	const int count = s_numSfx;
	// The old handle b now means sound/c.wav. Code that holds a handle across passes must register
	// the name again, or it may end up with another sound.
	EXPECT_EQ(S_RegisterSound("sound/c.wav"), b);
	EXPECT_EQ(s_numSfx, count);
}

// Entry 0 is taken by the default sound, so MAX_SFX - 1 new names fill the table. None of these
// files exist, which shows that a failed load still uses up an entry.
TEST_F(SoundTest, TheSevenHundredAndFirstNameIsFatal)
{
	StartSound();
	Cvar_Set("developer", "0");
	vexltest::StopPrintCapture();
	for (int i = 1; i < MAX_SFX; i++) {
		S_RegisterSound(va("sound/missing%d.wav", i));
	}
	EXPECT_EQ(s_numSfx, MAX_SFX);
	// EXPECT_EXIT runs the call in a child process and matches its stderr, so this process
	// outlives the fatal error.
	EXPECT_EXIT(S_RegisterSound("sound/onemore.wav"), testing::ExitedWithCode(1), "S_FindName: out of sfx_t");
}

TEST_F(SoundTest, NamesThatGiveNoEntry)
{
	StartSound();
	const std::string longest(MAX_QPATH - 1, 'n');
	const std::string tooLong(MAX_QPATH, 'n');
	struct {
		const char *name, *printed;
	} const cases[] = {
	    {nullptr, "S_FindName: NULL\n"},
	    {"", "S_FindName: empty name\n"},
	    {tooLong.c_str(), "Sound name exceeds MAX_QPATH\n"},
	    {longest.c_str(), ""},  // an entry; the load fails
	};
	// Every case returns 0, so the handle can't tell a refused name from a failed load. The
	// printed text and the last table entry do that.
	for (const auto &c : cases) {
		captured.clear();
		EXPECT_EQ(S_RegisterSound(c.name), 0);
		if (c.printed[0]) {
			EXPECT_EQ(captured, c.printed);
		}
	}
	// This relies on the longest name being the last case, since the newest entry must be its own.
	// With its terminator it fills MAX_QPATH exactly.
	EXPECT_STREQ(s_knownSfx[s_numSfx - 1].name, longest.c_str());
}

TEST_F(SoundTest, FailedLoadIsTriedAgain)
{
	StartSound();
	EXPECT_EQ(S_RegisterSound("sound/late.wav"), 0);
	EXPECT_EQ(captured, "Trying to load sound file sound/late.wav\nCouldn't load sound: sound/late.wav\n");
	// The entry stays in the table with its failure marked, although the caller got 0.
	EXPECT_EQ(s_knownSfx[s_numSfx - 1].failed, 1);

	QueueWav("sound/late.wav", kShortWav);
	// The sound system is already running here, so the queued file has to be written out before
	// the retry looks for it.
	FlushWriters();
	const sfxHandle_t late = S_RegisterSound("sound/late.wav");
	EXPECT_GT(late, 0);
	EXPECT_EQ(S_RegisterSound("sound/late.wav"), late);
	EXPECT_EQ(S_RegisterSound("*late"), 0);  // '*' names are never files
}

TEST_F(SoundTest, Mp3AnywhereInTheNameIsKeptAsBytes)
{
	const std::string bytes = "ID3 not decoded here\x01\x02";
	vexltest::WriteText(game / "sound/voice.mp3.wav", bytes);
	vexltest::WriteText(game / "music/song.mp3", bytes);
	StartSound();

	const sfxHandle_t voice = S_RegisterSound("sound/voice.mp3.wav");
	ASSERT_GT(voice, 0);
	const sfx_t &sfx = s_knownSfx[voice];
	// For MP3 data the width is 1 and the length counts file bytes, not samples.
	EXPECT_EQ(sfx.width, 1);
	ASSERT_EQ(sfx.length, (int)bytes.size());
	EXPECT_EQ(std::string((const char *)sfx.data, sfx.length), bytes);

	const sfxHandle_t song = S_RegisterSong("music/song.mp3");
	EXPECT_EQ(s_knownSfx[song].length, (int)bytes.size());
	captured.clear();
	// S_RegisterSound gives 0 when a load fails, but a song handle is positive either way, so it
	// doesn't prove that the song loaded.
	const sfxHandle_t missing = S_RegisterSong("music/none.mp3");
	EXPECT_GT(missing, 0);  // the handle comes back even so
	EXPECT_EQ(captured, "Couldn't load song: music/none.mp3\n");
}
