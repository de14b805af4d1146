// MP3 streams the decoder cannot take whole: frames with block flags it
// divides by zero on, free-format streams, low-rate streams cut or damaged,
// streams with no frame at all; and what restating a low-rate stream keeps. Made at test time by the
// encoder and the fixture writer, loaded through the loader found by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "audio/al_buffer.h"
#include "audio/alext_public.h"
#include "audio/alut/alut_mp3.h"
#include "tests/audio/wavefile_support.h"

namespace {

using namespace wavefile;

class Mp3Streams : public WaveFileTest {
public:
	// The fixture writer's jobs (music.py), one file each: name and the
	// job's other fields. The files' bytes by name.
	std::map<std::string, std::string> Write(const std::vector<std::pair<std::string, std::string>> &jobs)
	{
		std::string list;
		for (const auto &[name, fields] : jobs) {
			list += std::string(list.empty() ? "[" : ",") + "{\"out\":" + vexltest::JsonString((home / name).string()) +
			        "," + fields + "}";
		}
		vexltest::WriteText(home / "jobs.json", list + "]");
		EXPECT_EQ(vexltest::RunCommand(vexltest::FixtureWriter("music.py") + " batch " +
		                               vexltest::ShellQuote((home / "jobs.json").string()))
		              .status,
		          0);
		std::map<std::string, std::string> made;
		for (const auto &job : jobs) {
			made[job.first] = vexltest::ReadText(home / job.first);
		}
		return made;
	}
	// The buffer the bytes were loaded into, or 0; what the loader printed.
	ALuint Load(const std::string &bytes, std::string *err)
	{
		auto load = reinterpret_cast<PFNalutLoadMP3_BREM>(alGetProcAddress("alutLoadMP3_BREM"));
		EXPECT_NE(load, nullptr);
		ALuint bid = 0;
		alGenBuffers(1, &bid);
		testing::internal::CaptureStderr();
		const bool loaded = load && load(bid, bytes.data(), static_cast<ALint>(bytes.size()));
		*err = testing::internal::GetCapturedStderr();
		if (!loaded) {
			EXPECT_FALSE(_alBidIsCallback(bid));
			alDeleteBuffers(1, &bid);
			return 0;
		}
		return bid;
	}
	// The whole stream, pulled as the mixer does: -1 in front when a pull
	// fails, and nothing when it never ends.
	static std::vector<ALshort> PullAll(ALuint bid, ALenum format, ALint rate)
	{
		std::vector<ALshort> all, out(4096);
		for (int i = 0; i < 1000; i++) {
			const ALint got = MP3_Callback(1, bid, out.data(), format, rate, static_cast<ALint>(out.size()));
			if (got < 0) {
				all.insert(all.begin(), -1);
				return all;
			}
			all.insert(all.end(), out.begin(), out.begin() + got);
			if (got < static_cast<ALint>(out.size())) {
				return all;
			}
		}
		ADD_FAILURE() << "the stream never ends";
		return {};
	}
};

// Frames that switch windows in a granule, with each block type and with
// and without the mixed-block flag, at every rate but 8 kHz, mono and
// stereo (and in the second channel alone), after a frame of short blocks.
// The decoder divides by zero on the mixed flag at block type 0 or 2 in
// MPEG 2 and 2.5 streams: those, every mixed flag, and block type 0 (which
// the format does not allow) are refused there with a message, before the
// decoder sees them. MPEG 1 streams take every form, as does MPEG 2 with
// block types 1, 2 and 3 without the flag: they load and play their
// silence to the end.
TEST_F(Mp3Streams, BlockFlagsTheDecoderCannotTakeAreRefusedWithAMessage)
{
	Open(44100);
	struct Case {
		std::string name;
		int rate, channels, blockType;
		bool mixed, secondChannel;
	};
	std::vector<Case> cases;
	std::vector<std::pair<std::string, std::string>> jobs;
	for (int rate : {11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}) {
		for (int channels : {1, 2}) {
			for (int blockType = 0; blockType < 4; blockType++) {
				for (bool mixed : {false, true}) {
					for (bool second : {false, true}) {
						if (second && (channels == 1 || blockType != 0 || !mixed)) {
							continue;
						}
						Case c{std::to_string(rate) + "-" + std::to_string(channels) + "-" + std::to_string(blockType) +
						           (mixed ? "-mixed" : "") + (second ? "-second" : "") + ".mp3",
						       rate, channels, blockType, mixed, second};
						jobs.emplace_back(c.name, "\"song\":\"frames\",\"rate\":" + std::to_string(rate) +
						                              ",\"channels\":" + std::to_string(channels) +
						                              ",\"count\":8,\"bad\":3,\"block_type\":" +
						                              std::to_string(blockType) + ",\"mixed\":" +
						                              (mixed ? "true" : "false") + (second ? ",\"channel\":1" : ""));
						cases.push_back(c);
					}
				}
			}
		}
	}
	const std::map<std::string, std::string> made = Write(jobs);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::string err;
		const ALuint bid = Load(made.at(c.name), &err);
		const bool refused = c.rate < 32000 && (c.mixed || c.blockType == 0);
		if (refused) {
			EXPECT_EQ(bid, 0u);
			const char *why = c.mixed ? "alutLoadMP3_BREM: layer III frames with mixed blocks are not supported\n"
			                          : "alutLoadMP3_BREM: layer III frames that switch windows to block type 0 are "
			                            "not supported\n";
			EXPECT_EQ(err, why);
			continue;
		}
		ASSERT_NE(bid, 0u) << err;
		const std::vector<ALshort> heard = PullAll(bid, AL_FORMAT_STEREO16, 44100);
		ASSERT_FALSE(heard.empty());
		EXPECT_NE(heard[0], -1) << "a pull failed";
		EXPECT_GT(heard.size(), 1000u);
		EXPECT_EQ(std::count(heard.begin(), heard.end(), 0), static_cast<std::ptrdiff_t>(heard.size()));
		alDeleteBuffers(1, &bid);
	}
}

// Free-format streams (bitrate index 0: no header states a frame's length),
// which the decoder plays as nothing: the encoder's own, and streams whose
// headers were flagged so, at 48 kHz stereo and 11.025 kHz mono. A walk that
// resynchronises inside their data starts on header-like bytes and plays
// noise, or finds nothing and says nothing: each is refused with a message.
TEST_F(Mp3Streams, FreeFormatStreamsAreRefusedWithAMessage)
{
	Open(44100);
	const std::string stereo = Make("stereo48.mp3", "-r 48000 -c 2 -b 16", "synth 1 sine 440 sine 1500 vol 0.5",
	                                "lame --quiet -b 192");
	const std::string mono = Make("mono11.mp3", "-r 11025 -c 1 -b 16", "synth 1 sine 440 vol 0.5",
	                              "lame --quiet -t -b 64 -m m --resample 11.025");
	const std::map<std::string, std::string> encoded = {
	    {"free44 stereo", Make("free44.mp3", "-r 44100 -c 2 -b 16", "synth 1 sine 440 sine 1500 vol 0.5",
	                           "lame --quiet --freeformat -b 200")},
	    {"free22 mono", Make("free22.mp3", "-r 22050 -c 1 -b 16", "synth 1 sine 440 vol 0.5",
	                         "lame --quiet --freeformat -b 72 -m m --resample 22.05")},
	};
	auto flagged = [&](const char *in) {
		return "\"song\":\"edit\",\"free\":true,\"in\":" + vexltest::JsonString((home / in).string());
	};
	std::map<std::string, std::string> streams =
	    Write({{"flagged48.mp3", flagged("stereo48.mp3")}, {"flagged11.mp3", flagged("mono11.mp3")}});
	streams.insert(encoded.begin(), encoded.end());
	for (const auto &[name, bytes] : streams) {
		SCOPED_TRACE(name);
		ASSERT_GT(bytes.size(), 1000u);
		std::string err;
		EXPECT_EQ(Load(bytes, &err), 0u);
		EXPECT_EQ(err, "alutLoadMP3_BREM: free-format streams are not supported\n");
	}
	// The same streams unflagged play.
	for (const std::string *bytes : {&stereo, &mono}) {
		std::string err;
		const ALuint bid = Load(*bytes, &err);
		EXPECT_NE(bid, 0u) << err;
		alDeleteBuffers(1, &bid);
	}
}

// Songs without a frame to play: tags alone, a title tag that says it is
// longer than the file, a few bytes. Each is refused with a message that
// says why. A tag is no frame: a single frame with an ID3v1 tag after it
// plays, as it does without the tag.
TEST_F(Mp3Streams, StreamsWithoutAFrameSayWhyAndASingleFramePlays)
{
	Open(44100);
	Make("tone.mp3", "-r 44100 -c 1 -b 16", "synth 0.5 sine 440 vol 0.5", "lame --quiet -t -b 128");
	const std::string in = "\"song\":\"edit\",\"in\":" + vexltest::JsonString((home / "tone.mp3").string());
	const std::string title = "\"id3v2\":{\"title\":\"Tone\"}";
	const std::map<std::string, std::string> made = Write({
	    {"both tags.mp3", in + ",\"to\":0," + title + ",\"id3v1\":\"Tone\""},
	    {"title tag.mp3", in + ",\"to\":0," + title},
	    {"end tag.mp3", in + ",\"to\":0,\"id3v1\":\"Tone\""},
	    {"tag past the end.mp3", in + ",\"to\":4,\"id3v2\":{\"title\":\"Tone\",\"size\":100000}"},
	    {"one frame, end tag.mp3", in + ",\"to\":1,\"id3v1\":\"Tone\""},
	    {"one frame.mp3", in + ",\"to\":1"},
	});
	const std::string tags = "alutLoadMP3_BREM: the stream holds tags and no MPEG audio frame\n";
	const std::string none = "alutLoadMP3_BREM: the stream holds no MPEG audio frame\n";
	const struct {
		const char *name;
		std::string bytes, why;  // no why: it plays
	} cases[] = {
	    {"tags alone", made.at("both tags.mp3"), tags},
	    {"a title tag alone", made.at("title tag.mp3"), tags},
	    {"an end tag alone", made.at("end tag.mp3"), tags},
	    {"a title tag longer than the file", made.at("tag past the end.mp3"),
	     "alutLoadMP3_BREM: the stream's ID3v2 tag runs past its end\n"},
	    {"a frame header's first bytes", made.at("one frame.mp3").substr(0, 3), none},
	    {"the start of a title tag", made.at("title tag.mp3").substr(0, 5), none},
	    {"nothing", "", "alutLoadMP3_BREM: the stream is empty\n"},
	    {"one frame and an end tag", made.at("one frame, end tag.mp3"), ""},
	};
	std::string err;
	const ALuint lone = Load(made.at("one frame.mp3"), &err);
	ASSERT_NE(lone, 0u) << err;
	const std::vector<ALshort> frame = PullAll(lone, AL_FORMAT_MONO16, 44100);
	alDeleteBuffers(1, &lone);
	ASSERT_FALSE(frame.empty());
	ASSERT_NE(frame[0], -1) << "a pull failed";
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const ALuint bid = Load(c.bytes, &err);
		EXPECT_EQ(err, c.why);
		if (!c.why.empty()) {
			EXPECT_EQ(bid, 0u);
			continue;
		}
		ASSERT_NE(bid, 0u);
		EXPECT_EQ(PullAll(bid, AL_FORMAT_MONO16, 44100), frame);
		alDeleteBuffers(1, &bid);
	}
}

// A second of a 440 Hz tone at 11.025 and 12 kHz, cut (its frames from the
// second, third or fourth on, whose first points back into data the cut
// took; its first three after the encoder's tag) or damaged (a part length
// or back pointer that reaches outside the data): each plays, the granules
// whose data is not there as silence, the rest at its pitch.
TEST_F(Mp3Streams, CutAndDamagedLowRateStreamsPlay)
{
	struct Edit {
		const char *name, *fields;
		double seconds;  // at least this much of the tone
	};
	const Edit edits[] = {
	    {"from the second frame", "\"from\":1", 0.85},
	    {"from the third frame", "\"from\":2", 0.85},
	    {"from the fourth frame", "\"from\":3", 0.8},
	    {"the first three frames after the tag", "\"to\":4", 0.05},
	    {"a part length past its frame", "\"damage\":{\"frame\":6,\"part_length\":4095}", 0.9},
	    {"a back pointer before the stream", "\"from\":3,\"damage\":{\"frame\":0,\"back\":255}", 0.8},
	};
	for (int rate : {11025, 12000}) {
		const std::string khz = rate == 11025 ? "11.025" : "12";
		const std::string tone = "tone" + std::to_string(rate) + ".mp3";
		Make(tone, "-r " + std::to_string(rate) + " -c 1 -b 16", "synth 1 sine 440 vol 0.5",
		     "lame --quiet -b 64 -m m --resample " + khz);
		std::vector<std::pair<std::string, std::string>> jobs;
		for (const Edit &e : edits) {
			jobs.emplace_back(std::string(e.name) + ".mp3", "\"song\":\"edit\",\"in\":" +
			                                                    vexltest::JsonString((home / tone).string()) + "," +
			                                                    e.fields);
		}
		const std::map<std::string, std::string> made = Write(jobs);
		for (const Edit &e : edits) {
			SCOPED_TRACE(std::string(e.name) + " at " + khz + " kHz");
			Open(22050);
			std::string err;
			const ALuint bid = Load(made.at(std::string(e.name) + ".mp3"), &err);
			ASSERT_NE(bid, 0u) << err;
			const Heard heard = PlayToClose(bid);
			const Tone left = Measure(heard.left, heard.rate);
			EXPECT_NEAR(left.hz, 440, 4.4);
			EXPECT_GE(left.seconds, e.seconds);
			EXPECT_LE(left.seconds, 1.01);
		}
	}
}

// A low-rate stream is decoded as a 16 kHz one, whose bands it shares,
// with its frames' data laid out anew: sharp sounds (short blocks) and a
// steady tone decode, sample for sample, as the same frames restated by the
// fixture writer, each holding its own data, decode at 16 kHz. Nothing of
// the data is lost or moved in time.
TEST_F(Mp3Streams, RestatedLowRateStreamsDecodeAsTheSameFramesAt16kHz)
{
	Open(22050);
	for (int rate : {11025, 12000}) {
		for (const char *sound : {"square 6", "sine 440"}) {
			const std::string khz = rate == 11025 ? "11.025" : "12";
			SCOPED_TRACE(std::string(sound) + " at " + khz + " kHz");
			const std::string name = "sound" + std::to_string(rate) + ".mp3";
			const std::string own = Make(name, "-r " + std::to_string(rate) + " -c 1 -b 16",
			                             std::string("synth 1 ") + sound + " vol 0.4",
			                             "lame --quiet -t -b 32 -m m --resample " + khz);
			const std::string restated =
			    Write({{"restated.mp3", "\"song\":\"edit\",\"restate\":true,\"in\":" +
			                                vexltest::JsonString((home / name).string())}})
			        .at("restated.mp3");
			std::string err;
			const ALuint ownBid = Load(own, &err), restatedBid = Load(restated, &err);
			ASSERT_NE(ownBid, 0u);
			ASSERT_NE(restatedBid, 0u);
			const std::vector<ALshort> a = PullAll(ownBid, AL_FORMAT_MONO16, rate);
			const std::vector<ALshort> b = PullAll(restatedBid, AL_FORMAT_MONO16, 16000);
			ASSERT_GT(a.size(), static_cast<size_t>(rate));
			EXPECT_EQ(a.size(), b.size());
			size_t differ = 0;
			for (size_t i = 0; i < std::min(a.size(), b.size()); i++) {
				differ += a[i] != b[i];
			}
			EXPECT_EQ(differ, 0u);
			alDeleteBuffers(1, &ownBid);
			alDeleteBuffers(1, &restatedBid);
		}
	}
}

}  // namespace
