// The back end on the audio library: start-up, uploads, starting sounds on
// channels and dialog channels, respatialisation, the frame update, and the
// hostile calls, each checked through the library's own state.
#include "openal_fixture.h"

#include <unistd.h>

#include <array>
#include <cfloat>
#include <cstdint>
#include <utility>

#include "tests/support/wave_file.h"

using namespace openal_test;

namespace {

// The sounds most tests use: a second-long tone with a sound-info entry, a
// local sound, a short tone with no entry, and two MP3 files for the
// stand-in loader.
class OpenALSounds : public OpenALTest {
protected:
	void SetUp() override
	{
		OpenALTest::SetUp();
		QueueTone("sound/near.wav", 44100);
		QueueTone("sound/local.wav", 44100);
		QueueTone("sound/plain.wav", 44100);
		std::vector<std::string> info = Info("sound/near.wav", {"mindist 100", "volume 0.5"});
		for (const std::string &line : Info("sound/local.wav", {"volume 0.7", "localsound"})) {
			info.push_back(line);
		}
		QueueInfo("global/sound0.txt", info);
		vexltest::WriteText(game / "sound" / "voice.mp3", "FAKEMP3 voice");
		vexltest::WriteText(game / "sound" / "broken.mp3", "not an mp3 at all");
		StartSound();
		near = Register("sound/near.wav");
		local = Register("sound/local.wav");
		plain = Register("sound/plain.wav");
		captured.clear();
	}

	sfxHandle_t near = 0, local = 0, plain = 0;
};

TEST_F(OpenALTest, StartUpOpensTheLibraryAndFillsTheHooks)
{
	struct {
		const char *name;
		bool mp3, reverbOffered;
		const char *reverb;
		bool started;
		std::string extra;  // printed besides the library's strings
	} const cases[] = {
	    {"plain", true, false, "0", true, ""},
	    {"reverb looked up", true, true, "1", true, ""},
	    {"reverb missing", true, false, "1", true, "Couldn't access reverb functions! Disabling reverb\n"},
	    {"no MP3 loader", false, false, "0", false,
	     "alGetProcAddress() failed! Disabling sound...\nCould not initialize OpenAL, could not start sound...\n"},
	};
	StartFiles();
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		offerMp3 = c.mp3;
		offerReverb = c.reverbOffered;
		Cvar_Set("s_reverb", c.reverb);
		captured.clear();
		S_Init(1);
		EXPECT_EQ(s_soundStarted, c.started ? 1 : 0);
		EXPECT_EQ(openal_initialized, c.started ? 1 : 0);
		EXPECT_NE(captured.find("AL_VENDOR: "), std::string::npos);
		EXPECT_NE(captured.find("AL_EXTENSIONS: "), std::string::npos);
		if (!c.extra.empty()) {
			EXPECT_NE(captured.find(c.extra), std::string::npos) << captured;
		}
		const char *reverbWarning = "Couldn't access reverb";
		EXPECT_EQ(captured.find(reverbWarning) != std::string::npos,
		          c.extra.find(reverbWarning) != std::string::npos);
		EXPECT_EQ(S_real_StartSound, &S_OpenAL_StartSound);
		EXPECT_EQ(S_real_Update, &S_OpenAL_Update);
		EXPECT_EQ(S_real_SetReverb, &S_OpenAL_SetReverb);
		EXPECT_STREQ(Cvar_VariableString("s_milesdriver"), "OpenAL");
		EXPECT_EQ(dma.channels, 2);
		EXPECT_EQ(dma.samplebits, 16);
		EXPECT_EQ(dma.speed, 44100);
		if (c.started) {
			std::vector<ALuint> ids;
			for (const channel_t &ch : channels) {
				EXPECT_TRUE(alIsSource(ch.source));
				EXPECT_EQ(ch.state, AL_STOPPED);
				EXPECT_EQ(SourceFloat(ch.source, AL_MAX_GAIN), 1.0f);
				ids.push_back(ch.source);
			}
			for (const songChannel_t &sc : song_channels) {
				EXPECT_TRUE(alIsSource(sc.source));
				EXPECT_TRUE(alIsBuffer(sc.buffer));
				ids.push_back(sc.source);
			}
			std::sort(ids.begin(), ids.end());
			EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
			ALfloat gain = 0;
			alGetListenerfv(AL_GAIN_LINEAR_BREM, &gain);
			EXPECT_FLOAT_EQ(gain, 1.0f);
		}
		S_Shutdown(1);
		EXPECT_EQ(openal_initialized, 0);
	}

	struct {
		const char *name, *value;
		int flags;
	} const cvars[] = {
	    {"s_reverb", "0", CVAR_ARCHIVE | CVAR_SOUND_LATCH},
	    {"s_show_cpu", "0", 0},
	    {"s_show_num_active_sounds", "0", 0},
	    {"s_show_sounds", "0", 0},
	    {"s_cinema_ambient_volume", "0.15", 0},
	};
	for (const auto &c : cvars) {
		const cvar_t *v = Cvar_FindVar(c.name);
		ASSERT_NE(v, nullptr) << c.name;
		EXPECT_STREQ(v->resetString, c.value) << c.name;
		EXPECT_EQ(v->flags & ~CVAR_USER_CREATED, c.flags) << c.name;
	}
}

// Loop points cut the upload into an intro and a loop; points outside the
// data are clamped so that no upload reads past the samples.
TEST_F(OpenALTest, UploadsFollowTheLoopPoints)
{
	struct {
		const char *name;
		std::vector<std::string> keys;
		int bits;
		int layout;
		int introSamples, loopSamples;
	} const cases[] = {
	    {"sound/whole.wav", {}, 16, 2, 3000, 0},
	    {"sound/zero.wav", {"loopstart 0"}, 16, 2, 3000, 0},
	    {"sound/intro.wav", {"loopstart 1000", "loopend 2500"}, 16, 1, 1000, 1500},
	    {"sound/pastend.wav", {"loopstart 1000", "loopend 90000"}, 16, 1, 1000, 2000},
	    {"sound/shortend.wav", {"loopend 2000"}, 16, 2, 2000, 0},
	    {"sound/startpast.wav", {"loopstart 2800", "loopend 2000"}, 16, 2, 2000, 0},
	    {"sound/startatend.wav", {"loopstart 3000"}, 16, 2, 3000, 0},
	    {"sound/negend.wav", {"loopend -7"}, 16, 2, 3000, 0},
	    {"sound/bytes.wav", {}, 8, 2, 3000, 0},
	};
	std::vector<std::string> info;
	for (const auto &c : cases) {
		QueueTone(c.name, 3000, c.bits);
		for (const std::string &line : Info(c.name, c.keys)) {
			info.push_back(line);
		}
	}
	QueueInfo("global/sound0.txt", info);
	StartSound();
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const sfxHandle_t h = Register(c.name);
		S_StartSound(nullptr, 1, 1, h, -1, -1);
		const sfx_t &sfx = s_knownSfx[h];
		ASSERT_NE(sfx.buffer, 0u);
		EXPECT_EQ(sfx.buffer_layout, c.layout);
		const std::vector<int> intro = BufferSamples(sfx.buffer);
		ASSERT_EQ(static_cast<int>(intro.size()), c.introSamples);
		// The first samples of the stored sound, widened to 16 bits.
		for (int i = 0; i < 3; i++) {
			const int stored = sfx.width == 2 ? reinterpret_cast<const short *>(sfx.data)[i]
			                                  : static_cast<signed char>(sfx.data[i]) * 256;
			EXPECT_EQ(intro[i], stored) << i;
		}
		EXPECT_NE(intro[1], intro[0]);
		if (c.layout == 1) {
			const std::vector<int> loop = BufferSamples(sfx.loop_buffer);
			ASSERT_EQ(static_cast<int>(loop.size()), c.loopSamples);
			EXPECT_EQ(loop[0], reinterpret_cast<const short *>(sfx.data)[c.introSamples]);
		} else {
			EXPECT_EQ(sfx.loop_buffer, 0u);
		}
	}
	EXPECT_EQ(captured.find("OpenAL error"), std::string::npos) << captured;
}

// What a started sound leaves on its channel and source, before and after
// the first respatialisation.
TEST_F(OpenALSounds, StartedSoundsWaitForTheirFirstPosition)
{
	const vec3_t there = {200, 100, 50};
	struct {
		const char *name;
		int entnum, entchannel;
		sfxHandle_t *sfx;
		const float *origin;
		float volume, minDist;
		int state;  // after the start
		float gain, refDistance;
		int fixed, entnumKept, relative;
	} const cases[] = {
	    {"info volume and distance", 5, 1, &near, nullptr, -1, -1, AL_INITIAL, 0.5f, 100, 0, 5, 0},
	    {"given volume and distance", 5, 2, &near, nullptr, 0.25f, 40, AL_INITIAL, 0.25f, 40, 0, 5, 0},
	    {"volume clamped", 5, 3, &near, nullptr, 3.0f, -1, AL_INITIAL, 1.0f, 100, 0, 5, 0},
	    {"fixed place 1023", 1023, 1, &near, there, -1, -1, AL_INITIAL, 0.5f, 100, 1, 0, 0},
	    {"fixed place -1", -1, 4, &near, there, -1, -1, AL_INITIAL, 0.5f, 100, 1, 0, 0},
	    {"local channel", 1, ENTCHANNEL_LOCAL, &local, nullptr, -1, -1, AL_PLAYING, 0.7f, -1, 0, 1, 1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		S_StopAllSounds(0);
		S_StartSound(c.origin, c.entnum, c.entchannel, *c.sfx, c.volume, c.minDist);
		channel_t *ch = ChannelOf(*c.sfx);
		ASSERT_NE(ch, nullptr);
		EXPECT_EQ(ch->state, c.state);
		if (c.state == AL_PLAYING) {
			EXPECT_EQ(SourceInt(ch->source, AL_SOURCE_STATE), AL_PLAYING);
		}
		EXPECT_FLOAT_EQ(ch->volume, c.gain);
		EXPECT_FLOAT_EQ(SourceFloat(ch->source, AL_GAIN_LINEAR_BREM), c.gain);
		if (c.refDistance >= 0) {  // in game units, unconverted
			EXPECT_FLOAT_EQ(SourceFloat(ch->source, AL_REFERENCE_DISTANCE), c.refDistance);
		}
		EXPECT_EQ(ch->fixed_origin, c.fixed);
		EXPECT_EQ(ch->entnum, c.entnumKept);
		EXPECT_EQ(SourceInt(ch->source, AL_SOURCE_RELATIVE), c.relative);
		EXPECT_EQ(SourceFloat(ch->source, AL_ROLLOFF_FACTOR), c.entchannel == ENTCHANNEL_LOCAL ? 0.0f : 1.0f);
		// One buffer set after the looping flag: the sound plays once.
		EXPECT_EQ(ch->loop_state, 1);
		EXPECT_EQ(ch->stop_when_stale, 1);
		EXPECT_EQ(SourceInt(ch->source, AL_LOOPING), 0);
		EXPECT_EQ(static_cast<ALuint>(SourceInt(ch->source, AL_BUFFER)), s_knownSfx[*c.sfx].buffer);
		if (c.fixed) {
			EXPECT_VEC_NEAR(SourceVec(ch->source, AL_POSITION), AlPos(200, 100, 50));
		}
	}
	EXPECT_EQ(captured.find("OpenAL error"), std::string::npos) << captured;
}

// The first respatialisation starts a sound within a quarter of its range
// (measured in library units) and drops one beyond it.
TEST_F(OpenALSounds, TheFirstRespatialisationStartsOrDropsASound)
{
	// Range 64 x 100 game units; a quarter of it is 1600 library units,
	// 83984 game units.
	struct {
		float distance;
		int state;
	} const cases[] = {{1000, AL_PLAYING}, {83900, AL_PLAYING}, {84100, AL_STOPPED}};
	int time = 1000;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.distance);
		S_StopAllSounds(0);
		const vec3_t origin = {c.distance, 0, 0};
		S_StartSound(origin, 1023, 1, near, -1, -1);
		channel_t *ch = ChannelOf(near);
		ASSERT_NE(ch, nullptr);
		EXPECT_EQ(ch->state, AL_INITIAL);
		Listen(0, 0, 0, time += 1000);
		EXPECT_EQ(ch->state, c.state);
		EXPECT_EQ(SourceInt(ch->source, AL_SOURCE_STATE), c.state);
	}
	// The listener was placed in library space, looking along its -z.
	ALfloat at[6] = {};
	alGetListenerfv(AL_ORIENTATION, at);
	EXPECT_FLOAT_EQ(at[0], 0.0f);
	EXPECT_FLOAT_EQ(at[2], -1.0f);
	EXPECT_FLOAT_EQ(at[4], 1.0f);
}

// A channel follows its entity while the entity is updated, and a sound
// whose entity is no longer updated stops.
TEST_F(OpenALSounds, ChannelsFollowTheirEntitiesAndStopWhenStale)
{
	MoveEntity(7, 100, 20, 0, 1000);
	S_StartSound(nullptr, 7, 1, near, -1, -1);
	channel_t *ch = ChannelOf(near);
	ASSERT_NE(ch, nullptr);
	Listen(0, 0, 0, 1000);
	EXPECT_EQ(ch->state, AL_PLAYING);
	EXPECT_VEC_NEAR(SourceVec(ch->source, AL_POSITION), AlPos(100, 20, 0));

	MoveEntity(7, 150, -30, 10, 1050);
	Listen(0, 0, 0, 1050);
	EXPECT_EQ(ch->state, AL_PLAYING);
	EXPECT_VEC_NEAR(SourceVec(ch->source, AL_POSITION), AlPos(150, -30, 10));

	// Marked at the listener: placed where the listener is.
	const vec3_t at = {150, -30, 10}, still = {0, 0, 0};
	cl.serverTime = 1100;
	S_UpdateEntity(7, at, still, 1);
	Listen(40, 50, 60, 1100);
	EXPECT_VEC_NEAR(SourceVec(ch->source, AL_POSITION), AlPos(40, 50, 60));

	// Frames whose game time stands still (a client moving its clock back
	// holds it) while the entity is updated: the sound plays on. A sound
	// started in such a frame plays too.
	for (int frame = 0; frame < 2; frame++) {
		MoveEntity(7, 150, -30, 20 + frame, 1100);
		Listen(0, 0, 0, 1100);
		EXPECT_EQ(ch->state, AL_PLAYING) << frame;
		EXPECT_VEC_NEAR(SourceVec(ch->source, AL_POSITION), AlPos(150, -30, 20 + frame));
	}
	const vec3_t there = {150, -30, 30};
	S_StartSound(there, 7, 2, plain, -1, -1);
	channel_t *held = ChannelOf(plain);
	ASSERT_NE(held, nullptr);
	for (int frame = 0; frame < 2; frame++) {
		MoveEntity(7, 150, -30, 30, 1100);
		Listen(0, 0, 0, 1100);
		EXPECT_EQ(held->state, AL_PLAYING) << frame;
	}
	S_StopSound(7, 2);

	// No update for the entity in this frame.
	Listen(0, 0, 0, 1150);
	EXPECT_EQ(ch->state, AL_STOPPED);
	EXPECT_EQ(SourceInt(ch->source, AL_SOURCE_STATE), AL_STOPPED);

	// The listener's own sounds: 90 library units straight below it (89.9
	// to 90.1, exclusive) count as at the listener.
	const struct {
		float below;  // game units
		bool atListener;
	} drops[] = {{90.0f * 52.49f, true}, {89.8f * 52.49f, false}, {90.2f * 52.49f, false}};
	int time = 2000;
	for (const auto &d : drops) {
		SCOPED_TRACE(d.below);
		S_StopAllSounds(0);
		MoveEntity(1, 30, 40, 500 - d.below, time += 50);
		S_StartSound(nullptr, 1, 1, near, -1, -1);
		Listen(30, 40, 500, time);
		channel_t *own = ChannelOf(near);
		ASSERT_NE(own, nullptr);
		EXPECT_EQ(own->state, AL_PLAYING);
		EXPECT_VEC_NEAR(SourceVec(own->source, AL_POSITION),
		                d.atListener ? AlPos(30, 40, 500) : AlPos(30, 40, 500 - d.below));
	}

	// Nothing moves while the client renders a save-game screenshot.
	S_StartSound(nullptr, 1, 2, plain, -1, -1);
	cls.inSaveShot = 1;
	Listen(30, 40, 500, time += 50);
	EXPECT_EQ(ChannelOf(plain)->state, AL_INITIAL);
	cls.inSaveShot = 0;
}

// A wall between the listener and the entity halves the linear gain; a
// clear line sets the library's non-linear gain. Each channel is traced
// at most once a second of game time.
TEST_F(OpenALSounds, WallsHalveTheGainWithinASecond)
{
	const struct {
		int entnum;
		float x, y, z;
		bool occluded;
	} places[] = {
	    {5, 128, 96, 64, true},    // the other room, through the wall
	    {6, -200, 96, 64, false},  // the listener's room
	    {7, 128, -96, 64, false},  // the other room, through the doorway
	};
	auto frame = [&](int time) {
		for (const auto &p : places) {
			MoveEntity(p.entnum, p.x, p.y, p.z, time);
		}
		Listen(-128, 96, 64, time);
	};
	int time = 1000;
	for (const auto &p : places) {
		S_StartSound(nullptr, p.entnum, 1, near, -1, -1);
		frame(time += 10);
	}
	frame(1500);
	for (const auto &p : places) {
		SCOPED_TRACE(p.entnum);
		channel_t *ch = nullptr;
		for (channel_t &c : channels) {
			ch = c.entnum == p.entnum ? &c : ch;
		}
		ASSERT_NE(ch, nullptr);
		EXPECT_EQ(SourceInt(ch->source, AL_SOURCE_STATE), AL_PLAYING);
		const float linear = SourceFloat(ch->source, AL_GAIN_LINEAR_BREM);
		EXPECT_FLOAT_EQ(linear, p.occluded ? 0.25f : _alDBToLinear(0.5f));
	}
	EXPECT_NE(_alDBToLinear(0.5f), 0.5f);

	// Entity 6 walks behind the wall: unchanged until the next whole second.
	const int six = ChannelIndex(&channels[1]);
	ASSERT_EQ(channels[six].entnum, 6);
	S_SetGlobalAmbientVolumeLevel(0.5f);
	const float open = SourceFloat(channels[six].source, AL_GAIN_LINEAR_BREM);
	MoveEntity(6, 200, 96, 64, 1800);
	Listen(-128, 96, 64, 1800);
	EXPECT_FLOAT_EQ(SourceFloat(channels[six].source, AL_GAIN_LINEAR_BREM), open);
	MoveEntity(6, 200, 96, 64, 2000);
	Listen(-128, 96, 64, 2000);
	// base 1 x 0.5 x volume 0.5 x the ambient level, for a sound with a loop state
	EXPECT_FLOAT_EQ(SourceFloat(channels[six].source, AL_GAIN_LINEAR_BREM), 0.125f);
}

TEST_F(OpenALSounds, ChannelPickingReplacesOnlyTheSameEntityAndChannel)
{
	// Entity 3 moves every frame, so its sounds play on.
	int time = 1000;
	auto frame = [&time] {
		time += 50;
		MoveEntity(3, 10, 0, 0, time);
		Listen(0, 0, 0, time);
	};
	S_StartSound(nullptr, 3, 2, near, -1, -1);
	frame();
	const int first = ChannelIndex(ChannelOf(near));
	ASSERT_EQ(SourceInt(channels[first].source, AL_SOURCE_STATE), AL_PLAYING);
	S_StartSound(nullptr, 3, 2, plain, -1, -1);
	EXPECT_EQ(ChannelIndex(ChannelOf(plain)), first);  // same entity and channel: replaced while playing
	EXPECT_EQ(ChannelOf(near), nullptr);
	frame();
	for (int i = 0; i < 2; i++) {
		S_StartSound(nullptr, 3, ENTCHANNEL_AUTO, near, -1, -1);
		frame();
	}
	int onEntity = 0;
	for (const channel_t &ch : channels) {
		onEntity += ch.entnum == 3 && SourceInt(ch.source, AL_SOURCE_STATE) == AL_PLAYING;
	}
	EXPECT_EQ(onEntity, 3);

	// Every channel playing: the 33rd sound finds none.
	S_StopAllSounds(0);
	for (int i = 0; i < MAX_OPENAL_CHANNELS; i++) {
		S_StartSound(nullptr, 10 + i, ENTCHANNEL_LOCAL, near, -1, -1);
	}
	for (const channel_t &ch : channels) {
		EXPECT_EQ(SourceInt(ch.source, AL_SOURCE_STATE), AL_PLAYING);
	}
	captured.clear();
	S_StartSound(nullptr, 9, 5, plain, -1, -1);
	EXPECT_EQ(captured, "Couldn't find a free channel\n");
	EXPECT_EQ(ChannelOf(plain), nullptr);
	// The same entity and channel still replaces a playing sound.
	S_StartSound(nullptr, 14, ENTCHANNEL_LOCAL, plain, -1, -1);
	EXPECT_EQ(ChannelIndex(ChannelOf(plain)), 4);

	EXPECT_EQ(vexltest::DropError([&] { S_OpenAL_PickChannel(1, -1); }), "S_OpenAL_PickChannel: entchannel < 0");
}

// Sounds started in one frame, before the respatialisation that plays
// them (two in a snapshot, or the snapshots of one frame), each keep a
// channel of their own and are all heard; only the same entity and
// channel replaces a waiting sound, as it does a playing one.
TEST_F(OpenALSounds, SoundsStartedInOneFrameEachKeepTheirChannel)
{
	const vec3_t there = {10, 0, 0};
	struct {
		const char *name;
		int entnum[2], entchannel[2];
		bool replaced;
	} const cases[] = {
	    {"two entities", {3, 4}, {ENTCHANNEL_AUTO, ENTCHANNEL_AUTO}, false},
	    {"one entity, automatic channel", {3, 3}, {ENTCHANNEL_AUTO, ENTCHANNEL_AUTO}, false},
	    {"one entity, two channels", {3, 3}, {1, 2}, false},
	    {"two fixed places", {1023, 1023}, {1, 1}, false},
	    {"one entity and channel", {3, 3}, {2, 2}, true},
	};
	int time = 1000;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		S_StopAllSounds(0);
		for (int i = 0; i < 2; i++) {
			S_StartSound(there, c.entnum[i], c.entchannel[i], i ? plain : near, -1, -1);
		}
		time += 50;
		for (const int entnum : {3, 4}) {
			MoveEntity(entnum, 10, 0, 0, time);
		}
		Listen(0, 0, 0, time);
		channel_t *first = ChannelOf(near), *second = ChannelOf(plain);
		ASSERT_NE(second, nullptr);
		EXPECT_EQ(SourceInt(second->source, AL_SOURCE_STATE), AL_PLAYING);
		if (c.replaced) {
			EXPECT_EQ(first, nullptr);
			continue;
		}
		ASSERT_NE(first, nullptr);
		EXPECT_NE(first, second);
		EXPECT_EQ(SourceInt(first->source, AL_SOURCE_STATE), AL_PLAYING);
	}
}

TEST_F(OpenALSounds, StoppingOneSoundAllSoundsAndPausing)
{
	// Each sound starts playing before the next is started.
	S_StartSound(nullptr, 2, 1, near, -1, -1);
	MoveEntity(2, 10, 0, 0, 1000);
	Listen(0, 0, 0, 1000);
	S_StartSound(nullptr, 2, 2, plain, -1, -1);
	MoveEntity(2, 10, 0, 0, 1050);
	Listen(0, 0, 0, 1050);
	S_StartSound(nullptr, 1, ENTCHANNEL_LOCAL, local, -1, -1);
	channel_t *a = ChannelOf(near), *b = ChannelOf(plain), *c = ChannelOf(local);
	ASSERT_TRUE(a && b && c);
	EXPECT_EQ(SourceInt(a->source, AL_SOURCE_STATE), AL_PLAYING);

	S_StopSound(2, 1);
	EXPECT_EQ(a->state, AL_STOPPED);
	EXPECT_EQ(SourceInt(a->source, AL_SOURCE_STATE), AL_STOPPED);
	EXPECT_EQ(b->state, AL_PLAYING);

	Cvar_Set2("paused", "1", qtrue);
	S_Update();
	EXPECT_EQ(b->state, AL_PAUSED);
	EXPECT_EQ(SourceInt(b->source, AL_SOURCE_STATE), AL_PAUSED);
	EXPECT_EQ(SourceInt(c->source, AL_SOURCE_STATE), AL_PAUSED);
	EXPECT_EQ(SourceInt(a->source, AL_SOURCE_STATE), AL_STOPPED);
	Cvar_Set2("paused", "0", qtrue);
	S_Update();
	EXPECT_EQ(b->state, AL_PLAYING);
	EXPECT_EQ(SourceInt(c->source, AL_SOURCE_STATE), AL_PLAYING);
	EXPECT_EQ(SourceInt(a->source, AL_SOURCE_STATE), AL_STOPPED);

	S_StopAllSounds(0);
	for (const channel_t &ch : channels) {
		EXPECT_EQ(ch.state, AL_STOPPED);
		EXPECT_NE(SourceInt(ch.source, AL_SOURCE_STATE), AL_PLAYING);
	}
}

TEST_F(OpenALSounds, TheFrameUpdateAppliesVolumeFadeAndCinematics)
{
	struct {
		const char *set, *expect;
		float listenerGain;
	} const volumes[] = {{"2", "1.0", 1.0f}, {"-3", "0.0", 0.0f}, {"0.4", "0.4", 0.4f}};
	for (const auto &v : volumes) {
		Cvar_Set("s_volume", v.set);
		S_Update();
		EXPECT_STREQ(Cvar_VariableString("s_volume"), v.expect);
		ALfloat gain = -1;
		alGetListenerfv(AL_GAIN_LINEAR_BREM, &gain);
		EXPECT_FLOAT_EQ(gain, v.listenerGain);
	}

	// A fade of a second, a quarter through: new sounds start at 0.75 of
	// their volume; a local sound ignores the fade.
	cls.realTime = 10000;
	S_FadeSound(1000);
	cls.realTime = 10250;
	S_Update();
	EXPECT_FLOAT_EQ(S_GetBaseVolume(), 0.75f);
	S_StartSound(nullptr, 4, 1, near, -1, -1);
	EXPECT_FLOAT_EQ(ChannelOf(near)->volume, 0.375f);
	S_StartSound(nullptr, 1, ENTCHANNEL_LOCAL, local, -1, -1);
	EXPECT_FLOAT_EQ(ChannelOf(local)->volume, 0.7f);
	cls.realTime = 12000;
	S_Update();
	EXPECT_FLOAT_EQ(S_GetBaseVolume(), 0.0f);
	S_FadeSound(0);
	EXPECT_FLOAT_EQ(S_GetBaseVolume(), 1.0f);

	cl.snap.ps.stats[14] = 1;
	S_Update();
	EXPECT_FLOAT_EQ(s_ambient_volume_level, 0.15f);
	cl.snap.ps.stats[14] = 0;
	S_Update();
	EXPECT_FLOAT_EQ(s_ambient_volume_level, 1.0f);

	captured.clear();
	Cvar_Set("s_show_cpu", "1");
	S_Update();
	EXPECT_EQ(captured, "s_show_cpu not supported in OpenAL driver. Setting Cvar to 0...\n");
	EXPECT_STREQ(Cvar_VariableString("s_show_cpu"), "0");

	// Song channels count too; nothing else plays now but the local sound.
	captured.clear();
	Cvar_Set("s_show_num_active_sounds", "1");
	S_Update();
	EXPECT_EQ(captured, "Number of active sounds = 1\n");
	Cvar_Set("s_show_num_active_sounds", "0");

	captured.clear();
	Command("sounddump");
	EXPECT_EQ(captured, "channel " + std::to_string(ChannelIndex(ChannelOf(local))) + " - sound/local.wav\n");
}

// The server's "fadesound" counts seconds; the fade runs in milliseconds.
TEST_F(OpenALSounds, TheServersFadesoundCountsSeconds)
{
	clc.serverCommandSequence = 1;
	Q_strncpyz(clc.serverCommands[1], "fadesound 2", MAX_STRING_CHARS);
	cls.realTime = 10000;
	EXPECT_EQ(CL_GetServerCommand(1), 0);
	for (const auto &[time, base] : {std::pair{10500, 0.75f}, std::pair{11000, 0.5f}, std::pair{12000, 0.0f}}) {
		cls.realTime = time;
		S_Update();
		EXPECT_FLOAT_EQ(S_GetBaseVolume(), base) << time;
	}
	S_FadeSound(0);

	// A fade shorter than a millisecond is over at once.
	Q_strncpyz(clc.serverCommands[1], "fadesound 1e-30", MAX_STRING_CHARS);
	captured.clear();
	EXPECT_EQ(CL_GetServerCommand(1), 0);
	S_Update();
	EXPECT_EQ(S_GetBaseVolume(), 0.0f);
	EXPECT_EQ(captured.find("OpenAL error"), std::string::npos) << captured;
	S_FadeSound(0);
	clc.serverCommandSequence = 0;
}

// Each of these would start a fade that never ends, with a volume that is
// no number or above one on every frame.
TEST_F(OpenALSounds, TheServersFadesoundRefusesTimesNoFadeCouldFollow)
{
	for (const char *seconds : {"-1", "-0.001", "nan", "inf", "-inf", "1e300"}) {
		SCOPED_TRACE(seconds);
		clc.serverCommandSequence = 1;
		Q_strncpyz(clc.serverCommands[1], (std::string("fadesound ") + seconds).c_str(), MAX_STRING_CHARS);
		cls.realTime = 10000;
		captured.clear();
		EXPECT_EQ(CL_GetServerCommand(1), 0);
		EXPECT_EQ(captured, std::string("fadesound ") + seconds + " refused\n");
		captured.clear();
		for (const int time : {10500, 11000, 20000}) {
			cls.realTime = time;
			S_Update();
			EXPECT_FLOAT_EQ(S_GetBaseVolume(), 1.0f) << time;
		}
		EXPECT_EQ(captured, "");
	}
	clc.serverCommandSequence = 0;
}

TEST_F(OpenALSounds, Mp3SoundsPlayOnDialogChannels)
{
	const sfxHandle_t voice = Register("sound/voice.mp3");
	const sfxHandle_t broken = Register("sound/broken.mp3");

	// Local: plays at once, relative to the listener, at the info volume.
	S_StartSound(nullptr, 1, ENTCHANNEL_LOCAL, voice, 0.3f, -1);
	EXPECT_EQ(dialog_channels[0].state, AL_PLAYING);
	EXPECT_EQ(SourceInt(dialog_channels[0].source, AL_SOURCE_STATE), AL_PLAYING);
	EXPECT_EQ(SourceInt(dialog_channels[0].source, AL_SOURCE_RELATIVE), 1);
	EXPECT_FLOAT_EQ(SourceFloat(dialog_channels[0].source, AL_GAIN_LINEAR_BREM), 1.0f);
	EXPECT_EQ(BufferSamples(dialog_channels[0].buffer).size(), static_cast<size_t>(kMp3Samples));
	EXPECT_EQ(s_knownSfx[voice].buffer, 0u);  // never uploaded as samples

	// A second local dialog replaces the first.
	const ALuint firstSource = dialog_channels[0].source;
	S_StartSound(nullptr, 1, ENTCHANNEL_LOCAL, voice, -1, -1);
	EXPECT_FALSE(alIsSource(firstSource));
	EXPECT_EQ(dialog_channels[0].state, AL_PLAYING);

	// Positional ones wait for the next respatialisation, 1.5 times louder.
	// Each plays before the next is started, which would take a channel
	// still waiting.
	for (int entnum = 4; entnum <= 6; entnum++) {
		S_StartSound(nullptr, entnum, 1, voice, 0.4f, -1);
		EXPECT_EQ(dialog_channels[entnum - 3].state, AL_INITIAL);
		Listen(0, 0, 0, 1000);
	}
	for (int i = 1; i < MAX_DIALOG_CHANNELS; i++) {
		EXPECT_EQ(dialog_channels[i].state, AL_PLAYING);
		EXPECT_EQ(SourceInt(dialog_channels[i].source, AL_SOURCE_STATE), AL_PLAYING);
		EXPECT_FLOAT_EQ(SourceFloat(dialog_channels[i].source, AL_GAIN_LINEAR_BREM), 0.6f);
	}
	captured.clear();
	S_StartSound(nullptr, 7, 1, voice, 0.4f, -1);
	EXPECT_EQ(captured, "Couldn't find a free dialog channel!\n");

	// Stopped by entity and channel.
	S_StopSound(6, 1);
	EXPECT_EQ(dialog_channels[3].state, AL_STOPPED);
	EXPECT_EQ(SourceInt(dialog_channels[3].source, AL_SOURCE_STATE), AL_STOPPED);

	// A file that does not decode leaves the free channel empty.
	captured.clear();
	S_StartSound(nullptr, 8, 1, broken, -1, -1);
	EXPECT_EQ(captured, "Couldn't load MP3!\n");
	EXPECT_EQ(dialog_channels[3].source, 0u);
	EXPECT_EQ(dialog_channels[3].buffer, 0u);
	EXPECT_EQ(dialog_channels[3].state, AL_STOPPED);
	Listen(0, 0, 0, 2000);
	EXPECT_EQ(dialog_channels[3].source, 0u);
}

// A restart without a full clear keeps the registry: its sounds upload
// again on the new library and play.
TEST_F(OpenALSounds, SoundPlaysAgainAfterARestart)
{
	S_StartSound(nullptr, 1, ENTCHANNEL_LOCAL, local, -1, -1);
	ASSERT_NE(s_knownSfx[local].buffer, 0u);
	S_Shutdown(0);
	EXPECT_EQ(openal_initialized, 0);
	EXPECT_EQ(s_knownSfx[local].buffer, 0u);
	S_Init(0);
	ASSERT_EQ(openal_initialized, 1);
	S_StartSound(nullptr, 1, ENTCHANNEL_LOCAL, local, -1, -1);
	channel_t *ch = ChannelOf(local);
	ASSERT_NE(ch, nullptr);
	EXPECT_TRUE(alIsBuffer(s_knownSfx[local].buffer));
	EXPECT_EQ(SourceInt(ch->source, AL_SOURCE_STATE), AL_PLAYING);
	EXPECT_EQ(BufferSamples(s_knownSfx[local].buffer).size(), 44100u);
}

// Numbers and values the client-game module or the server hand in.
TEST_F(OpenALSounds, HostileCallsAreRefused)
{
	struct {
		int entnum;
		std::string error;
	} const entities[] = {
	    {-2, "S_MILES_StartSound: entity -2 out of range"},
	    {1024, "S_MILES_StartSound: entity 1024 out of range"},
	    {100000, "S_MILES_StartSound: entity 100000 out of range"},
	    {1023, "<none>"},
	    {-1, "<none>"},
	};
	const vec3_t origin = {1, 2, 3};
	for (const auto &e : entities) {
		EXPECT_EQ(vexltest::DropError([&] { S_StartSound(origin, e.entnum, 1, near, -1, -1); }), e.error);
	}
	vec3_t axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	EXPECT_EQ(vexltest::DropError([&] { S_Respatialize(5000, origin, axis); }),
	          "S_Respatialize: listener 5000 out of range");
	EXPECT_EQ(vexltest::DropError([&] { S_Respatialize(-1, origin, axis); }),
	          "S_Respatialize: listener -1 out of range");

	// A fixed sound without an origin sits at the world's origin.
	S_StopAllSounds(0);
	S_StartSound(nullptr, 1023, 1, near, -1, -1);
	EXPECT_VEC_NEAR(SourceVec(ChannelOf(near)->source, AL_POSITION), AlPos(0, 0, 0));

	// A sound whose entity is at no number starts at its last finite place.
	const vec3_t bad = {std::nanf(""), 0, 0}, still = {0, 0, 0};
	MoveEntity(9, 20, 0, 0, 4950);
	S_UpdateEntity(9, bad, still, 0);
	S_StartSound(nullptr, 9, 1, near, -1, -1);
	Listen(0, 0, 0, 5000);
	S_Update();
	EXPECT_EQ(SourceInt(ChannelOf(near)->source, AL_SOURCE_STATE), AL_PLAYING);
	S_StartSound(nullptr, 1, ENTCHANNEL_LOCAL, local, -1, -1);
	EXPECT_EQ(SourceInt(ChannelOf(local)->source, AL_SOURCE_STATE), AL_PLAYING);
}

// What a server puts in a snapshot reaches the sound system as the
// listener, entity positions and the sounds' places, volumes and
// distances. A value that is not finite stops there, frame after frame,
// without a word from the library: the listener and the entities keep
// their last finite places and such sounds are skipped. Each kind is
// reported once.
TEST_F(OpenALSounds, NonFiniteValuesNeverReachTheLibrary)
{
	const vec3_t still = {0, 0, 0}, good = {10, 0, 0};
	vec3_t axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	int time = 1000;
	MoveEntity(9, 20, 0, 0, time);
	S_StartSound(nullptr, 9, 1, near, -1, -1);
	Listen(100, 0, 0, time);
	bool first = true;
	for (const float v : {std::nanf(""), INFINITY, -INFINITY}) {
		SCOPED_TRACE(v);
		vec3_t bad = {v, 0, 0};
		captured.clear();
		for (int frame = 0; frame < 3; frame++) {
			S_StartSound(bad, 1023, 1, plain, -1, -1);
			S_StartSound(good, 1023, 2, plain, v, -1);
			S_StartSound(good, 1023, 3, plain, -1, v);
			S_StartSound(bad, 9, 2, plain, -1, -1);
			S_ClearLoopingSounds();
			S_AddLoopingSound(bad, still, plain, -1, -1);
			S_AddLoopingSound(good, still, plain, v, -1);
			S_AddLoopingSound(good, still, plain, -1, v);
			S_AddLoopingSound(good, bad, plain, -1, -1);
			cl.serverTime = cls.realTime = time += 50;
			S_UpdateEntity(9, bad, still, 0);
			S_Respatialize(1, bad, axis);
			S_Update();
		}
		EXPECT_EQ(ChannelOf(plain), nullptr);
		EXPECT_VEC_NEAR(ListenerVec(AL_POSITION), AlPos(100, 0, 0));
		channel_t *followed = ChannelOf(near);
		ASSERT_NE(followed, nullptr);
		EXPECT_EQ(SourceInt(followed->source, AL_SOURCE_STATE), AL_PLAYING);
		EXPECT_VEC_NEAR(SourceVec(followed->source, AL_POSITION), AlPos(20, 0, 0));
		if (first) {
			for (const char *report : {"S_StartSound: a sound with a non-finite origin, volume or distance skipped\n",
			                           "S_AddLoopingSound: a looping sound with a non-finite origin, velocity, "
			                           "volume or distance skipped\n",
			                           "S_Respatialize: a non-finite listener ignored, the last one kept\n",
			                           "S_UpdateEntity: a non-finite entity position ignored, the last one kept\n"}) {
				EXPECT_NE(captured.find(report), std::string::npos) << report;
			}
			EXPECT_EQ(captured.find("OpenAL error"), std::string::npos) << captured;
		} else {
			EXPECT_EQ(captured, "");
		}
		first = false;
	}
	// Finite, but past what the library takes once the loop mixer has
	// scaled, summed and normalised them: silent, and said once.
	const float huge[] = {3e38f, FLT_MAX, -3e38f, -2.0f};
	const vec3_t other = {-50, 30, 5};
	captured.clear();
	for (const float v : huge) {
		SCOPED_TRACE(v);
		const vec3_t far = {v, v, v};
		for (int frame = 0; frame < 3; frame++) {
			S_ClearLoopingSounds();
			S_AddLoopingSound(other, still, plain, -1, v);
			S_AddLoopingSound(good, still, plain, -1, -1);
			S_AddLoopingSound(good, still, near, std::fabs(v), v);
			S_AddLoopingSound(far, still, near, -1, -1);
			S_AddLoopingSound(other, good, local, std::fabs(v), v);
			Listen(100, 0, 0, time += 50);
			S_Update();
		}
	}
	EXPECT_EQ(captured.find("OpenAL error"), std::string::npos) << captured;
	const std::string silenced = "S_AddLoopingSound: a looping sound out of the audio library's range silenced\n";
	const size_t once = captured.find(silenced);
	EXPECT_NE(once, std::string::npos) << captured;
	EXPECT_EQ(captured.find(silenced, once + 1), std::string::npos) << captured;
	// The orientation alone.
	axis[0][0] = std::nanf("");
	captured.clear();
	const vec3_t listener = {50, 0, 0};
	S_Respatialize(1, listener, axis);
	EXPECT_EQ(captured, "");
	EXPECT_VEC_NEAR(ListenerVec(AL_POSITION), AlPos(100, 0, 0));
}

// A player turned any way hears a sound beside it from its side: the view's
// axes come from its angles as the client-game module makes them, go
// through the back end to the library, and the two channels of what the
// library mixes into its wave file are compared.
class OpenALHeard : public OpenALTest {
protected:
	void SetUp() override
	{
		OpenALTest::SetUp();
		UseDevices("waveout");
		QueueTone("sound/plain.wav", 44100);
		StartSound();
		plain = Register("sound/plain.wav");
	}

	// The wave file the library is writing (its number goes on from the
	// devices earlier tests of the process opened).
	std::string Wave() const
	{
		for (const fs::directory_entry &e : fs::directory_iterator(home)) {
			if (e.path().filename().string().rfind("openal-", 0) == 0) {
				return e.path().string();
			}
		}
		return {};
	}

	// A mark in the wave file: the frames it holds so far.
	size_t Mark() const { return vexltest::WaveMark(Wave()); }

	// Waits for the mixer to write `count` more frames; false when it
	// writes nothing for many seconds.
	bool WaitFrames(size_t count) const
	{
		const size_t until = Mark() + count;
		for (int waited = 0; waited < 30000 && Mark() < until; waited += 5) {
			usleep(5 * 1000);
		}
		return Mark() >= until;
	}

	// The summed magnitude of each channel over frames [from, to), read
	// from the mark `from` on; a failure when the file does not hold them.
	std::array<double, 2> Loudness(size_t from, size_t to) const
	{
		const vexltest::WaveSound wave = vexltest::ReadWave(Wave(), vexltest::WaveFile::Unfinished, from);
		std::array<double, 2> sum{};
		if (wave.channels != 2 || wave.End() < to) {
			ADD_FAILURE() << "frames " << from << " to " << to << " not in the stereo file: " << wave.header;
			return sum;
		}
		for (size_t f = 0; f < to - from; f++) {
			for (int ch = 0; ch < 2; ch++) {
				sum[ch] += std::abs(wave.samples[2 * f + ch]);
			}
		}
		return sum;
	}

	sfxHandle_t plain = 0;
};

TEST_F(OpenALHeard, ASoundBesideTheViewIsLouderOnItsSideAtEveryHeading)
{
	struct Case {
		float pitch, yaw;
	};
	std::vector<Case> cases;
	for (int yaw = 0; yaw < 360; yaw += 45) {
		cases.push_back({0, static_cast<float>(yaw)});
	}
	// Looking down and up: the sound beside the head is still beside it.
	for (float yaw : {0.0f, 90.0f, 135.0f, 270.0f}) {
		cases.push_back({60, yaw});
		cases.push_back({-75, yaw});
	}
	const vec3_t eye = {-128, 0, 64};
	int time = 1000;
	for (const Case &c : cases) {
		for (float side : {1.0f, -1.0f}) {
			SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << ", yaw " << c.yaw
			                                << (side > 0 ? ", on the left" : ", on the right"));
			const vec3_t angles = {c.pitch, c.yaw, 0};
			vec3_t axis[3];
			AnglesToAxis(angles, axis);
			vec3_t origin;
			VectorMA(eye, 48 * side, axis[1], origin);
			// The minimum distance of the demo's door: full volume within
			// four library units of a speaker, five to either side.
			const size_t from = Mark();
			S_StartSound(origin, 1023, 1, plain, 1.0f, 4.0f);
			cl.serverTime = cls.realTime = time += 100;
			S_Respatialize(1, eye, axis);
			ASSERT_EQ(SourceInt(ChannelOf(plain)->source, AL_SOURCE_STATE), AL_PLAYING);
			ASSERT_TRUE(WaitFrames(4096)) << "the library mixes";
			S_StopAllSounds(0);
			const size_t to = Mark();
			ASSERT_TRUE(WaitFrames(4096)) << "the library mixes on after the stop";
			const std::array<double, 2> heard = Loudness(from, to);
			const double near = side > 0 ? heard[0] : heard[1], far = side > 0 ? heard[1] : heard[0];
			ASSERT_GT(far, 0) << "the sound is heard in both channels";
			EXPECT_GT(near, 1.2 * far) << "left " << heard[0] << ", right " << heard[1];
		}
	}
}

}  // namespace
