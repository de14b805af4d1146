// Start-up, shutdown, commands and the forwarding entry points of sound,
// over the built demo content and the recording back end.
#include <cerrno>
#include <cstdlib>
#include <functional>

#include "audio/arch/interface_sound.h"

#include "sound_fixture.h"

using namespace sound_test;

namespace {

// S_Init prints this banner first and kRule last, even when sound is switched off or the device
// fails. Tests that compare the whole start-up text put the expected messages between the two.
const std::string kBanner = "\n------- sound initialization -------\n";
const std::string kRule = "------------------------------------\n";

}  // namespace

// Calls S_Init directly instead of the fixture's StartSound(), which would wipe the printed text
// and the logged calls that are checked here.
TEST_F(SoundTest, StartUpRegistersCvarsAndReadsTheDemoSoundInfo)
{
	StartFiles(VEXL_DEMO_DIR);
	// Drops anything printed while the file system started, so the comparison below covers S_Init
	// alone.
	captured.clear();
	S_Init(1);
	EXPECT_EQ(captured, kBanner + "Loading global/sound0.txt\nLoading global/sound1.txt\n----- Sound Info -----\nsound system started\n"
	                              "22050KHz sound.\n" + kRule);
	// The argument 1 is what brings the StopAllSounds call; S_Init(0), used further down to
	// restart with the registry kept, logs "Init" alone.
	EXPECT_EQ(calls, (std::vector<std::string>{"Init", "StopAllSounds 1"}));
	EXPECT_TRUE(s_soundStarted);
	EXPECT_EQ(last_init_sound, 1);
	EXPECT_EQ(S_NeedFullRestart(), 0);
	// Entry 0 is taken by the default sound, so the first sound a test registers gets handle 1,
	// and a returned handle of 0 can mean that registration failed.
	ASSERT_EQ(s_numSfx, 1);
	EXPECT_STREQ(s_knownSfx[0].name, "***DEFAULT***");
	EXPECT_EQ(s_knownSfx[0].registration_sequence, -1);

	struct {
		const char *name, *value;
		int flags;
	} const cvars[] = {
	    {"s_volume", "1.0", CVAR_ARCHIVE},
	    {"s_musicvolume", "0.60", CVAR_ARCHIVE},
	    {"s_separation", "0.5", CVAR_ARCHIVE},
	    {"s_khz", "22", CVAR_ARCHIVE | CVAR_SOUND_LATCH},
	    {"s_loadas8bit", "0", CVAR_ARCHIVE | CVAR_LATCH},
	    {"s_mixahead", "0.2", CVAR_ARCHIVE},
	    {"s_mixPreStep", "0.05", CVAR_ARCHIVE},
	    {"s_show", "0", CVAR_CHEAT},
	    {"s_testsound", "0", CVAR_CHEAT},
	    {"s_initsound", "1", 0},
	};
	// resetString holds the registered default whatever the current value is. The fixture sets
	// s_khz, s_loadas8bit and s_initsound before S_Init registers them, so the user-created mark
	// is masked out of the flags.
	for (const auto &c : cvars) {
		const cvar_t *v = Cvar_FindVar(c.name);
		ASSERT_NE(v, nullptr) << c.name;
		EXPECT_STREQ(v->resetString, c.value) << c.name;
		EXPECT_EQ(v->flags & ~CVAR_USER_CREATED, c.flags) << c.name;
	}

	// The demo's sound-info files: entry 0, the two tones (the door's heard
	// from the door) and the hum, then the interface's local low-frame-rate
	// warning.
	ASSERT_EQ(number_of_sfx_infos, 5);
	EXPECT_STREQ(sfx_infos[1].name, "sound/tone_high.wav");
	EXPECT_FLOAT_EQ(sfx_infos[1].mindist, 120.0f);
	EXPECT_FLOAT_EQ(sfx_infos[1].volume, 0.8f);
	EXPECT_EQ(sfx_infos[2].localsound, 0);
	EXPECT_STREQ(sfx_infos[3].name, "sound/hum.wav");
	// The hum repeats from sample 11025 to 44100, a stretch of 33075 samples, which leaves the
	// first 11025 as an intro played once.
	EXPECT_EQ(sfx_infos[3].loopstart, 11025);
	EXPECT_EQ(sfx_infos[3].loopend, 44100);
	EXPECT_STREQ(sfx_infos[4].name, "sound/misc/lowframerate.wav");
	EXPECT_EQ(sfx_infos[4].localsound, 1);
	EXPECT_FLOAT_EQ(sfx_infos[3].maxfactor, 2.0f);
}

TEST_F(SoundTest, PlayStartsLocalSoundsAtTheListener)
{
	StartFiles(VEXL_DEMO_DIR);
	StartSound();
	vec3_t origin = {1, 2, 3};
	vec3_t axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	// The recorder copies the entity number into listener_number, and local sounds are started on
	// that entity: this is the 7 in each expected StartSound line.
	S_Respatialize(7, origin, axis);
	Alias_Add("beep", "sound/tone_low.wav", "");
	calls.clear();

	// A name without an extension is completed, so sound/tone_high is logged as
	// sound/tone_high.wav, while one that already has it is used as it stands. Several names on
	// one line start several sounds, in order. An empty list means that nothing may reach the back
	// end.
	struct {
		const char *line;
		std::vector<std::string> started;
	} const cases[] = {
	    {"play sound/tone_high", {"StartSound null 7 9 sound/tone_high.wav -1 -1"}},
	    {"play sound/tone_low sound/tone_high.wav",
	     {"StartSound null 7 9 sound/tone_low.wav -1 -1", "StartSound null 7 9 sound/tone_high.wav -1 -1"}},
	    {"play", {}},
	    {"play sound/none", {}},
	    {"play ../vexl/sound/tone_high", {}},
	    {"play beep.", {}},  // the alias list is asked for "beep.": no such alias, no such file
	};
	for (const auto &c : cases) {
		calls.clear();
		Command(c.line);
		EXPECT_EQ(calls, c.started) << c.line;
	}

	calls.clear();
	// The alias is resolved before the sound is registered, so the log shows the file's name. The
	// null name starts nothing, which is why a single line is expected for the two calls.
	S_StartLocalSound("beep");
	S_StartLocalSound(nullptr);
	EXPECT_EQ(calls, (std::vector<std::string>{"StartSound null 7 9 sound/tone_low.wav -1 -1"}));

	// Registered with the sound-info entry of its name.
	const sfxHandle_t high = S_RegisterSound("sound/tone_high.wav");
	// Index 1 is the tone_high entry that the start-up test finds in sfx_infos.
	EXPECT_EQ(s_knownSfx[high].info_index, 1);
	EXPECT_EQ(s_knownSfx[high].length, 4410);
	EXPECT_EQ(s_knownSfx[high].width, 2);
}

TEST_F(SoundTest, SoundListPrintsRegisteredSizesAndTheTotal)
{
	StartFiles(VEXL_DEMO_DIR);
	StartSound();
	S_RegisterSound("sound/tone_high.wav");  // outside any pass: not listed
	S_BeginRegistration();
	S_RegisterSound("sound/tone_low.wav");
	captured.clear();
	Command("soundlist");
	// The default sound is listed with length 0 and adds nothing, so the total is the 4410 of
	// tone_low alone.
	EXPECT_EQ(captured, "( 0b)      0 : ***DEFAULT***\n"
	                    "( 8b)   4410 : sound/tone_low.wav\n"
	                    "Total resident: 4410\n");
}

// The command reports the variables as they stand when it runs: sound is started once, and each
// row changes the output without a restart. A rate it does not know, such as 33, prints no rate
// line at all.
TEST_F(SoundTest, SoundInfoFollowsRateAndWidth)
{
	struct {
		const char *khz, *as8bit, *lines;
	} const cases[] = {
	    {"11", "0", "11025KHz sound.\n"},
	    {"22", "1", "22050KHz sound.\nForcing all sounds to 8 bit\n"},
	    {"44", "0", "44100KHz sound.\n"},
	    {"33", "0", ""},
	};
	StartSound();
	for (const auto &c : cases) {
		Cvar_Set("s_khz", c.khz);
		Cvar_Set("s_loadas8bit", c.as8bit);
		captured.clear();
		Command("soundinfo");
		EXPECT_EQ(captured, std::string("----- Sound Info -----\nsound system started\n") + c.lines) << c.khz;
	}
}

TEST_F(SoundTest, BackEndThatFailsLeavesSoundStoppedWithItsCommands)
{
	// The engine's own, on a sound device that does not open.
	S_SetBackEndForTest(nullptr, nullptr);
	const fs::path home = root / "home";
	vexltest::WriteText(home / ".openalrc", "(define devices '(native))\n");
	// HOME must point at the scratch directory before S_Init, because the library reads .openalrc
	// from there when it opens its device.
	setenv("HOME", home.c_str(), 1);
	nativeCalls_t absent = {};
	// Fails as a missing device file would. The other members stay null, since without a
	// descriptor there is nothing to read, write or close.
	absent.open = [](const char *, int) {
		errno = ENOENT;
		return -1;
	};
	native_SetCalls(&absent);
	StartFiles();
	captured.clear();
	S_Init(1);
	// The normal calls go back as soon as S_Init returns: `absent` is local to this test, and
	// later tests need a device that opens.
	native_SetCalls(nullptr);
	EXPECT_EQ(captured, kBanner + "S_OpenAL_Init: Could not open device\n"
	                              "Could not initialize OpenAL, could not start sound...\n" + kRule);
	EXPECT_FALSE(s_soundStarted);
	// Sound is still wanted by s_initsound but did not start, so a full restart remains due.
	EXPECT_EQ(S_NeedFullRestart(), 1);

	captured.clear();
	// The console commands are there although the back end failed; with s_initsound at 0 they are
	// not even added.
	Command("soundinfo");
	EXPECT_EQ(captured, "----- Sound Info -----\nsound system not started\n");
	EXPECT_EQ(S_RegisterSound("sound/a.wav"), 0);
	vec3_t zero = {0, 0, 0};
	S_StartSound(nullptr, 0, 0, 5, 1, 1);  // no range check while stopped
	// Entity 5000 is far past the last one, 1023, yet must be ignored here, because the range
	// check applies only while sound is started.
	S_UpdateEntity(5000, zero, zero, 0);
}

TEST_F(SoundTest, InitSoundZeroStartsNothing)
{
	Cvar_Set("s_initsound", "0");
	StartFiles();
	captured.clear();
	S_Init(1);
	EXPECT_EQ(captured, kBanner + "not initializing.\n" + kRule);
	EXPECT_TRUE(calls.empty());
	EXPECT_EQ(S_RegisterSound("sound/a.wav"), 0);
	// No sound is wanted and none was started, so nothing is due; setting s_initsound to 1 below
	// makes the two differ.
	EXPECT_EQ(S_NeedFullRestart(), 0);
	captured.clear();
	Command("soundinfo");
	EXPECT_EQ(captured, "Unknown command \"soundinfo\"\n");
	Cvar_Set("s_initsound", "1");
	EXPECT_EQ(S_NeedFullRestart(), 1);
}

TEST_F(SoundTest, ShutdownKeepsTheRegistryUnlessFull)
{
	StartFiles(VEXL_DEMO_DIR);
	StartSound();
	const sfxHandle_t high = S_RegisterSound("sound/tone_high.wav");
	ASSERT_GT(high, 0);
	// Taken while the samples are loaded, so that the same figure after the restart shows they
	// were neither freed nor loaded twice.
	const int bytes = Z_TagBytes(TAG_SOUND);
	EXPECT_GT(bytes, 0);

	S_Shutdown(0);
	EXPECT_EQ(calls, (std::vector<std::string>{"Shutdown"}));
	EXPECT_FALSE(s_soundStarted);
	captured.clear();
	Command("play sound/tone_high");
	EXPECT_EQ(captured, "Unknown command \"play\"\n");
	S_Shutdown(0);  // not started: nothing
	EXPECT_EQ(calls.size(), 1u);

	calls.clear();
	S_Init(0);
	EXPECT_EQ(calls, (std::vector<std::string>{"Init"}));  // no StopAllSounds, registry kept
	EXPECT_EQ(s_knownSfx[0].registration_sequence, -1);
	captured.clear();
	// Handles held across a partial shutdown stay valid: the name finds its old entry.
	EXPECT_EQ(S_RegisterSound("sound/tone_high.wav"), high);
	EXPECT_EQ(captured, "");  // samples kept: no reload
	EXPECT_EQ(Z_TagBytes(TAG_SOUND), bytes);

	// A full shutdown frees the samples and blanks the entries, so handles taken earlier no longer
	// name a sound.
	S_Shutdown(1);
	EXPECT_EQ(s_numSfx, 0);
	EXPECT_EQ(Z_TagBytes(TAG_SOUND), 0);
	EXPECT_STREQ(s_knownSfx[high].name, "");
}

TEST_F(SoundTest, EntryPointsForwardAndCheckHandles)
{
	StartFiles(VEXL_DEMO_DIR);
	StartSound();
	const sfxHandle_t low = S_RegisterSound("sound/tone_low.wav");
	// The rows below rely on this: with handles 0 and 1 in use, 2 is the first one out of range.
	ASSERT_EQ(low, 1);
	vec3_t o = {1, 2, 3}, v = {4, 5, 6};
	calls.clear();

	// Each row expects either one logged call or one drop message. Both empty means the call
	// returns quietly, as for handle 0, or only stores data, as for entity 1023.
	struct {
		const char *what;
		std::function<void()> call;
		std::string logged, drop;
	} const cases[] = {
	    {"start", [&] { S_StartSound(o, 3, 0, low, 0.5f, 64); }, "StartSound 1,2,3 3 0 sound/tone_low.wav 0.5 64", ""},
	    {"start 0", [&] { S_StartSound(o, 3, 0, 0, 1, 1); }, "", ""},
	    {"start end", [&] { S_StartSound(o, 3, 0, 2, 1, 1); }, "", "S_MILES_StartSound: handle 2 out of range"},
	    {"start -1", [&] { S_StartSound(o, 3, 0, -1, 1, 1); }, "", "S_MILES_StartSound: handle -1 out of range"},
	    {"loop", [&] { S_AddLoopingSound(o, v, low, -1, -1); }, "AddLoopingSound 1,2,3 4,5,6 sound/tone_low.wav -1 -1",
	     ""},
	    {"loop 0", [&] { S_AddLoopingSound(o, v, 0, 1, 1); }, "", ""},
	    {"loop end", [&] { S_AddLoopingSound(o, v, 2, 1, 1); }, "", "S_AddLoopingSound: handle 2 out of range"},
	    {"clear", [] { S_ClearLoopingSounds(); }, "ClearLoopingSounds", ""},
	    {"stop", [] { S_StopSound(3, 4); }, "StopSound 3 4", ""},
	    {"stop all", [] { S_StopAllSounds(0); }, "StopAllSounds 0", ""},
	    {"update", [] { S_Update(); }, "Update", ""},
	    {"reverb", [] { S_SetReverb(2, 0.25f); }, "SetReverb 2 0.25", ""},
	    {"entity", [&] { S_UpdateEntity(1023, o, v, 1); }, "", ""},
	    {"entity past", [&] { S_UpdateEntity(1024, o, v, 0); }, "", "S_UpdateEntityPosition: bad entitynum 1024"},
	    {"entity -1", [&] { S_UpdateEntity(-1, o, v, 0); }, "", "S_UpdateEntityPosition: bad entitynum -1"},
	};
	for (const auto &c : cases) {
		calls.clear();
		EXPECT_EQ(DropError(c.call), c.drop.empty() ? "<none>" : c.drop) << c.what;
		EXPECT_EQ(calls, c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged}) << c.what;
	}
	// Stored by the "entity" row from o and v; the refused entity numbers after it left this last
	// slot alone.
	EXPECT_FLOAT_EQ(s_entity[1023].origin[2], 3);
	EXPECT_FLOAT_EQ(s_entity[1023].velocity[0], 4);
	EXPECT_EQ(s_entity[1023].atListener, 1);

	S_SetGlobalAmbientVolumeLevel(0.25f);
	EXPECT_FLOAT_EQ(s_ambient_volume_level, 0.25f);
	// The level is a global that outlives the test, so it is put back to full.
	S_SetGlobalAmbientVolumeLevel(1.0f);

	// Stopped, nothing reaches the back end and nothing is checked.
	S_Shutdown(0);
	calls.clear();
	// Runs the same rows again, including the bad handles and entity numbers that dropped before.
	for (const auto &c : cases) {
		EXPECT_EQ(DropError(c.call), "<none>") << c.what;
	}
	EXPECT_TRUE(calls.empty());
}
