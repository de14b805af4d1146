// Lip-sync files: the numbers a ".lip" file gives a sound, the ring of 64
// entries, the refused files, and the registry loading a sound's file.
#include "sound_fixture.h"

namespace {

using namespace sound_test;

class LipSync : public SoundTest {
protected:
	std::vector<std::string> jobs;

	void SetUp() override
	{
		SoundTest::SetUp();
		S_ClearLipInfoForTest();
	}

	void TearDown() override
	{
		S_ClearLipInfoForTest();
		SoundTest::TearDown();
	}

	// A lip-sync file written word by word as given.
	void QueueLip(const std::string &path, const std::vector<std::string> &words)
	{
		std::vector<std::string> quoted;
		for (const std::string &w : words) {
			quoted.push_back(JsonString(w));
		}
		jobs.push_back("{\"out\":" + JsonString((game / path).string()) + ",\"lip\":" + vexltest::JsonArray(quoted) +
		               "}");
	}

	void Flush() { RunBatch("music.py", jobs); }

	static std::vector<int> Amplitudes(const char *name)
	{
		int count = -7;
		const byte *a = get_lip_amplitudes(name, &count);
		std::vector<int> out;
		if (!a) {
			EXPECT_EQ(count, 0) << name;
			return {-1};
		}
		out.assign(a, a + count);
		return out;
	}
};

TEST_F(LipSync, FilesTableOfCases)
{
	struct Case {
		const char *sound;
		std::vector<std::string> words;  // none: no file
		float length;
		std::vector<int> amplitudes;  // {-1}: NULL
		bool tooMany;
	} const cases[] = {
	    {"sound/hello.wav", {"1.5", "3", "10", "300", "20"}, 1.5f, {10, 44, 20}, false},
	    {"sound/short.wav", {"2", "3", "7"}, 2.0f, {7, 0, 0}, false},  // missing numbers read as 0
	    {"sound/empty.wav", {"0.25", "0"}, 0.25f, {}, false},
	    {"sound/max.wav", {"4", "513"}, -1.0f, {-1}, true},
	    {"sound/negative.wav", {"4", "-1"}, -1.0f, {-1}, true},
	    {"sound/huge.wav", {"4", "2147483648"}, -1.0f, {-1}, true},
	    {"sound/none.wav", {}, -1.0f, {-1}, false},
	    {"abc", {}, -1.0f, {-1}, false},
	};
	for (const Case &c : cases) {
		if (!c.words.empty()) {
			QueueLip(std::string(c.sound).substr(0, strlen(c.sound) - 4) + ".lip", c.words);
		}
	}
	QueueLip("abc.lip", {"1", "1", "1"});  // a three-character name reads nothing, not ".lip"
	QueueLip(".lip", {"1", "1", "1"});
	Flush();
	StartFiles();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.sound);
		captured.clear();
		EXPECT_FLOAT_EQ(get_lip_length(c.sound), c.length);
		EXPECT_EQ(captured.find("Too many lip sync amplitudes in " + std::string(c.sound) + "\n") !=
		              std::string::npos,
		          c.tooMany)
		    << captured;
		EXPECT_EQ(Amplitudes(c.sound), c.amplitudes);
	}
	// Names are compared without case; the same entry answers.
	int count = 0;
	EXPECT_EQ(get_lip_amplitudes("SOUND/HELLO.WAV", &count), get_lip_amplitudes("sound/hello.wav", &count));
	EXPECT_EQ(count, 3);
	EXPECT_EQ(load_lip_info(std::string(MAX_QPATH, 'x').c_str()), -1);
}

TEST_F(LipSync, TheRingKeepsTheLast64Files)
{
	for (int i = 0; i < 65; i++) {
		QueueLip("sound/l" + std::to_string(i) + ".lip", {std::to_string(i), "1", std::to_string(i)});
	}
	Flush();
	StartFiles();
	for (int i = 0; i < 65; i++) {
		EXPECT_EQ(load_lip_info(("sound/l" + std::to_string(i) + ".wav").c_str()), i % 64);
	}
	// The 65th took the first one's entry: a query for the first sound
	// loads its file again, into the next entry, over the second.
	int count = 0;
	const byte *first = get_lip_amplitudes("sound/l64.wav", &count);
	EXPECT_EQ(first[0], 64);
	EXPECT_FLOAT_EQ(get_lip_length("sound/l0.wav"), 0.0f);
	EXPECT_EQ(load_lip_info("sound/l1.wav"), 2);  // l1 was evicted by l0 and comes back after it
	EXPECT_FLOAT_EQ(get_lip_length("sound/l2.wav"), 2.0f);
}

TEST_F(LipSync, RegisteringASoundLoadsItsFile)
{
	QueueWav("sound/talk.wav", "\"tone\":[441,100]");
	QueueLip("sound/talk.lip", {"0.5", "2", "1", "2"});
	Flush();
	StartSound();
	ASSERT_NE(S_RegisterSound("sound/talk.wav"), 0);
	fs::remove(game / "sound" / "talk.lip");
	EXPECT_FLOAT_EQ(get_lip_length("sound/talk.wav"), 0.5f);
	EXPECT_EQ(Amplitudes("Sound/Talk.wav"), (std::vector<int>{1, 2}));
}

#ifdef VEXL_DEMO_DIR
TEST_F(LipSync, TheGameModuleReadsTheDemoLine)
{
	StartFiles(fs::path(VEXL_DEMO_DIR));
	EXPECT_FLOAT_EQ(get_lip_length("sound/tone_high.wav"), 0.1f);
	EXPECT_EQ(Amplitudes("sound/tone_high.wav"), (std::vector<int>{0, 60, 120, 180, 120, 60, 0}));
}
#endif

}  // namespace
