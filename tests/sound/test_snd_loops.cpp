// Looping sounds on the real back end: slots matched across frames,
// stationary instances merged into one channel, moving ones at the base
// volume, stops when out of range or no longer submitted, and the overflow
// message.
#include <unistd.h>

#include <functional>

#include "openal_fixture.h"

using namespace openal_test;

namespace {

class LoopingSounds : public OpenALTest {
protected:
	void SetUp() override
	{
		OpenALTest::SetUp();
		std::vector<std::string> info;
		const struct {
			const char *name;
			std::vector<std::string> keys;
		} sounds[] = {
		    {"sound/hum.wav", {"mindist 100", "volume 0.3", "maxfactor 2"}},
		    {"sound/hum2.wav", {"mindist 100", "volume 0.3"}},
		    {"sound/intro.wav", {"mindist 100", "volume 0.5", "loopstart 1000", "loopend 40000"}},
		    {"sound/move.wav", {"mindist 100", "volume 0.2"}},
		};
		for (const auto &s : sounds) {
			QueueTone(s.name, 44100);
			for (const std::string &line : Info(s.name, s.keys)) {
				info.push_back(line);
			}
		}
		QueueInfo("global/sound0.txt", info);
		StartSound();
		hum = Register("sound/hum.wav");
		hum2 = Register("sound/hum2.wav");
		intro = Register("sound/intro.wav");
		move = Register("sound/move.wav");
		captured.clear();
	}

	// One client frame: the loops submitted, the listener placed at (x, 0, 0)
	// and the frame update.
	static void Frame(int time, float listenerX, const std::function<void()> &add)
	{
		cls.realTime = time;
		S_ClearLoopingSounds();
		add();
		Listen(listenerX, 0, 0, time);
		S_Update();
	}

	static void Add(sfxHandle_t sfx, float x, float y, float z, bool moving = false, float volume = -1)
	{
		const vec3_t origin = {x, y, z};
		const vec3_t velocity = {moving ? 10.0f : 0.0f, 0, 0};
		S_AddLoopingSound(origin, velocity, sfx, volume, -1);
	}

	static std::vector<channel_t *> LoopChannels(sfxHandle_t sfx)
	{
		std::vector<channel_t *> out;
		for (channel_t &ch : channels) {
			if (ch.sfx == &s_knownSfx[sfx] && ch.loop_owned) {
				out.push_back(&ch);
			}
		}
		return out;
	}

	sfxHandle_t hum = 0, hum2 = 0, intro = 0, move = 0;
};

// Three instances at 0.3 within their minimum distance: with maxfactor 2
// the total is min(0.9, 0.6); without it 0.9. One channel plays them, half
// a minimum distance from the listener in their weighted direction.
TEST_F(LoopingSounds, StationaryInstancesShareOneChannel)
{
	const struct {
		sfxHandle_t *sfx;
		float gain;
	} cases[] = {{&hum, 0.6f}, {&hum2, 0.9f}};
	int time = 1000;
	for (const auto &c : cases) {
		SCOPED_TRACE(s_knownSfx[*c.sfx].name);
		auto add = [&c] {
			Add(*c.sfx, 50, 0, 0);
			Add(*c.sfx, 0, 50, 0);
			Add(*c.sfx, 50, 50, 0);
		};
		for (int frame = 0; frame < 2; frame++) {
			Frame(time += 50, 0, add);
			const std::vector<channel_t *> playing = LoopChannels(*c.sfx);
			ASSERT_EQ(playing.size(), 1u);
			const channel_t *ch = playing[0];
			EXPECT_EQ(ch->state, AL_PLAYING);
			EXPECT_EQ(SourceInt(ch->source, AL_SOURCE_STATE), AL_PLAYING);
			EXPECT_EQ(SourceInt(ch->source, AL_LOOPING), 1);
			EXPECT_FLOAT_EQ(ch->volume, c.gain);
			EXPECT_FLOAT_EQ(SourceFloat(ch->source, AL_GAIN_LINEAR_BREM), c.gain);
			EXPECT_NEAR(SourceFloat(ch->source, AL_REFERENCE_DISTANCE), 100 / 52.49f, 1e-5f);
			const float d = 50 * std::sqrt(0.5f);
			EXPECT_VEC_NEAR(SourceVec(ch->source, AL_POSITION), AlPos(d, d, 0));
			int slots = 0;
			for (const loopSound_t &slot : loop_sounds) {
				if (slot.sfx == &s_knownSfx[*c.sfx]) {
					slots++;
					EXPECT_EQ(slot.playing, 1);
					EXPECT_EQ(slot.channel, ChannelIndex(ch));
				}
			}
			EXPECT_EQ(slots, 3);
		}
		Frame(time += 50, 0, [] {});
		EXPECT_TRUE(LoopChannels(*c.sfx).empty());
	}
}

// A moving loop plays at the base volume whatever its own, and is left to
// the library's distance model; beyond 64 minimum distances it stops, and
// it starts again when the listener comes back.
TEST_F(LoopingSounds, MovingLoopsStopOutOfRangeAndStartAgain)
{
	auto add = [this] { Add(move, 200, 30, 0, true, 0.2f); };
	Frame(1000, 0, add);
	std::vector<channel_t *> playing = LoopChannels(move);
	ASSERT_EQ(playing.size(), 1u);
	channel_t *ch = playing[0];
	EXPECT_FLOAT_EQ(SourceFloat(ch->source, AL_GAIN_LINEAR_BREM), 1.0f);
	EXPECT_VEC_NEAR(SourceVec(ch->source, AL_POSITION), AlPos(200, 30, 0));
	EXPECT_EQ(SourceInt(ch->source, AL_SOURCE_RELATIVE), 0);
	EXPECT_FLOAT_EQ(SourceFloat(ch->source, AL_ROLLOFF_FACTOR), 1.0f);

	Cvar_Set("s_show_sounds", "1");
	captured.clear();
	Frame(1050, 200 + 6401, add);
	EXPECT_TRUE(LoopChannels(move).empty());
	EXPECT_EQ(ch->state, AL_STOPPED);
	EXPECT_EQ(ch->sfx, nullptr);
	EXPECT_EQ(SourceInt(ch->source, AL_SOURCE_STATE), AL_STOPPED);
	EXPECT_EQ(captured, "1050 - stopped loop - sound/move.wav\n");

	captured.clear();
	Frame(1100, 100, add);
	ASSERT_EQ(LoopChannels(move).size(), 1u);
	EXPECT_EQ(SourceInt(LoopChannels(move)[0]->source, AL_SOURCE_STATE), AL_PLAYING);
	EXPECT_EQ(captured, "1100 - started loop - sound/move.wav\n");

	// Out of range only: nothing starts and nothing weighs a direction.
	Frame(1150, 0, [this] {
		Add(hum, 9000, 0, 0);
		Add(hum, 0, 9000, 0);
		Add(move, std::nanf(""), 0, 0, true);
	});
	EXPECT_TRUE(LoopChannels(hum).empty());
	EXPECT_TRUE(LoopChannels(move).empty());
}

TEST_F(LoopingSounds, SixtyFifthLoopWarnsOncePerSecond)
{
	auto add65 = [this] {
		for (int i = 0; i < MAX_LOOP_SOUNDS + 1; i++) {
			Add(hum, 9000.0f + i, 0, 0);
		}
	};
	const struct {
		int time;
		std::string printed;
	} frames[] = {
	    {1000, "Too many looping sounds\n"},
	    {1500, ""},
	    {1999, ""},
	    {2000, "Too many looping sounds\n"},
	};
	for (const auto &f : frames) {
		captured.clear();
		Frame(f.time, 0, add65);
		EXPECT_EQ(captured, f.printed) << f.time;
	}
	int used = 0;
	for (const loopSound_t &slot : loop_sounds) {
		used += slot.in_use;
	}
	EXPECT_EQ(used, MAX_LOOP_SOUNDS);
}

// A loop with an intro plays the intro with the loop queued behind it, not
// looping; the flag goes on when the library reports the loop buffer.
TEST_F(LoopingSounds, IntroLoopsQueueTheirLoop)
{
	Frame(1000, 0, [this] { Add(intro, 50, 0, 0); });
	std::vector<channel_t *> playing = LoopChannels(intro);
	ASSERT_EQ(playing.size(), 1u);
	const channel_t *ch = playing[0];
	EXPECT_EQ(ch->loop_state, 2);
	EXPECT_EQ(SourceInt(ch->source, AL_LOOPING), 0);
	// The mixing thread may already have played the short intro; either way
	// the loop part waits behind it in the same queue.
	const ALuint current = static_cast<ALuint>(SourceInt(ch->source, AL_BUFFER));
	if (current == s_knownSfx[intro].buffer) {
		EXPECT_EQ(SourceInt(ch->source, AL_BUFFERS_QUEUED), 2);
	} else {
		EXPECT_EQ(current, s_knownSfx[intro].loop_buffer);
	}

	// A channel on its intro is never picked, even with its source stopped.
	alSourceStop(ch->source);
	for (int i = 0; i < MAX_OPENAL_CHANNELS; i++) {
		S_StartSound(nullptr, 10 + i, ENTCHANNEL_LOCAL, hum2, -1, -1);
	}
	EXPECT_EQ(ch->sfx, &s_knownSfx[intro]);
	EXPECT_EQ(LoopChannels(hum2).size(), 0u);
}

// A slot left over from an earlier frame may name a sound that a
// registration pass has freed since; it plays nothing.
TEST_F(LoopingSounds, ALeftOverSlotOfAFreedSoundPlaysNothing)
{
	S_BeginRegistration();
	const sfxHandle_t fleeting = Register("sound/hum2.wav");
	S_EndRegistration();
	Frame(1000, 0, [&] { Add(fleeting, 9000, 0, 0); });  // out of range: kept, not playing
	Frame(1050, 0, [] {});
	S_BeginRegistration();
	S_EndRegistration();
	ASSERT_EQ(s_knownSfx[fleeting].data, nullptr);
	Frame(1100, 8950, [] {});
	EXPECT_TRUE(LoopChannels(fleeting).empty());
	EXPECT_EQ(s_knownSfx[fleeting].buffer, 0u);
}

// The intro (1,000 samples) plays out and the loop part then repeats, for a
// looping sound and for a started one. The started one follows the
// listener's entity, which the client-game module moves every frame (a
// sound whose entity goes stale is stopped).
TEST_F(LoopingSounds, AnIntroGivesWayToItsRepeatingLoop)
{
	int time = 1000;
	auto add = [this, &time] {
		Add(intro, 50, 0, 0);
		MoveEntity(1, 0, 0, 0, time);
	};
	Frame(time, 0, add);
	S_StartSound(nullptr, 1, ENTCHANNEL_LOCAL, intro, -1, -1);
	std::vector<channel_t *> waiting;
	for (channel_t &ch : channels) {
		if (ch.sfx == &s_knownSfx[intro]) {
			waiting.push_back(&ch);
		}
	}
	ASSERT_EQ(waiting.size(), 2u);
	for (int i = 0; i < 100 && (waiting[0]->loop_state != 3 || waiting[1]->loop_state != 3); i++) {
		usleep(20000);
		Frame(time += 20, 0, add);
	}
	for (const channel_t *ch : waiting) {
		EXPECT_EQ(ch->loop_state, 3);
		EXPECT_EQ(SourceInt(ch->source, AL_LOOPING), 1);
		EXPECT_EQ(static_cast<ALuint>(SourceInt(ch->source, AL_BUFFER)), s_knownSfx[intro].loop_buffer);
		EXPECT_EQ(SourceInt(ch->source, AL_SOURCE_STATE), AL_PLAYING);
	}
}

}  // namespace

namespace {

// The demo's hum: a quarter-second intro, then the rest of its second
// repeats.
TEST_F(OpenALTest, TheDemoHumQueuesItsLoopBehindItsIntro)
{
	StartFiles(VEXL_DEMO_DIR);
	S_Init(1);
	const sfxHandle_t hum = Register("sound/hum.wav");
	S_ClearLoopingSounds();
	const vec3_t origin = {50, 0, 0}, still = {0, 0, 0};
	S_AddLoopingSound(origin, still, hum, -1, -1);
	Listen(0, 0, 0, 1000);
	const sfx_t &sfx = s_knownSfx[hum];
	EXPECT_EQ(sfx.buffer_layout, 1);
	EXPECT_EQ(BufferSamples(sfx.buffer).size(), 11025u);
	EXPECT_EQ(BufferSamples(sfx.loop_buffer).size(), 33075u);
	channel_t *ch = ChannelOf(hum);
	ASSERT_NE(ch, nullptr);
	EXPECT_EQ(ch->loop_state, 2);
	EXPECT_EQ(SourceInt(ch->source, AL_SOURCE_STATE), AL_PLAYING);
	// Within its minimum distance, at its sound-info volume.
	EXPECT_FLOAT_EQ(SourceFloat(ch->source, AL_GAIN_LINEAR_BREM), 0.5f);
}

}  // namespace
