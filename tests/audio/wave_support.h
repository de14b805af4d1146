// What the WAV and ADPCM tests share: tones written by the fixture writer,
// ADPCM copies of them made by sox, and a synchronous context whose output
// lands in memory.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/al_public.h"
#include "tests/audio/mixing_support.h"

namespace wavetest {

namespace fs = std::filesystem;
using namespace mixtest;

inline uint32_t Le32(const std::string &b, size_t at)
{
	return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
	       static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

inline void Put16(std::string &b, size_t at, int v)
{
	b[at] = static_cast<char>(v & 0xFF);
	b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

inline void Put32(std::string &b, size_t at, uint32_t v)
{
	for (int i = 0; i < 4; i++) {
		b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
	}
}

// Where each chunk header of a well-formed image starts, by tag.
struct ChunkAt {
	std::string tag;
	size_t header;
	uint32_t length;
};

inline std::vector<ChunkAt> Chunks(const std::string &b)
{
	std::vector<ChunkAt> out;
	for (size_t at = 12; at + 8 <= b.size();) {
		const uint32_t length = Le32(b, at + 4);
		out.push_back({b.substr(at, 4), at, length});
		at += 8 + length + (length & 1);
	}
	return out;
}

inline ChunkAt Find(const std::string &b, const std::string &tag)
{
	for (const ChunkAt &c : Chunks(b)) {
		if (c.tag == tag) {
			return c;
		}
	}
	ADD_FAILURE() << "no " << tag;
	return {tag, 0, 0};
}

class WaveTest : public MemoryContextTest {
public:
	void SetUp() override
	{
		Start("alwave", true);
		alDistanceModel(AL_NONE);  // unity gain at both speakers
	}
	// Runs the fixture writer over one job (a JSON object without "out"):
	// the file's bytes.
	std::string Wav(const std::string &name, const std::string &job)
	{
		const fs::path out = home / (name + ".wav");
		vexltest::WriteText(home / "jobs.json",
		                    "[{\"out\":" + vexltest::JsonString(out.string()) + "," + job + "}]");
		EXPECT_EQ(vexltest::RunCommand(vexltest::FixtureWriter("wav.py") + " batch " +
		                               vexltest::ShellQuote((home / "jobs.json").string()))
		              .status,
		          0);
		return vexltest::ReadText(out);
	}
	// The writer's triangle tone, period 100 (441 Hz), count frames.
	std::string Tone(const std::string &name, int count, int channels)
	{
		return Wav(name, "\"rate\":44100,\"bits\":16,\"channels\":" + std::to_string(channels) + ",\"tone\":[" +
		                     std::to_string(count * channels) + ",100]");
	}
	// The same file coded by sox ("ima-adpcm" or "ms-adpcm").
	std::string Sox(const std::string &name, const std::string &encoding)
	{
		const fs::path in = home / (name + ".wav"), out = home / (name + "-" + encoding + ".wav");
		EXPECT_EQ(vexltest::RunCommand("sox -D " + vexltest::ShellQuote(in.string()) + " -e " + encoding + " " +
		                               vexltest::ShellQuote(out.string()))
		              .status,
		          0);
		return vexltest::ReadText(out);
	}
	// The 16-bit samples of a PCM image's "data" chunk, mixed down to one
	// channel the way the canonical form is.
	static std::vector<ALshort> MonoSamples(const std::string &pcm, int channels)
	{
		const ChunkAt data = Find(pcm, "data");
		std::vector<ALshort> all(data.length / 2);
		memcpy(all.data(), pcm.data() + data.header + 8, all.size() * 2);
		if (channels == 1) {
			return all;
		}
		std::vector<ALshort> mono(all.size() / 2);
		for (size_t i = 0; i < mono.size(); i++) {
			mono[i] = static_cast<ALshort>((all[2 * i] + all[2 * i + 1]) / 2);
		}
		return mono;
	}
	// Plays the buffer to its end: the left channel heard.
	std::vector<ALshort> Play(ALuint bid, int maxPeriods = 200)
	{
		const ALuint sid = MakeSource(bid);
		alSourcePlay(sid);
		std::vector<ALshort> left;
		for (int i = 0; i < maxPeriods && State(sid) == AL_PLAYING; i++) {
			alcProcessContext(cid);
			const std::vector<ALshort> period = MemorySink::Get().Take();
			for (size_t k = 0; k < period.size(); k += 2) {
				left.push_back(period[k]);
			}
		}
		EXPECT_EQ(State(sid), AL_STOPPED);
		alDeleteSources(1, &sid);
		return left;
	}
};

// The largest difference over the tone's length, and whether what was heard
// after it is silence.
struct Match {
	int worst = 0;
	double rms = 0;
};

inline Match Compare(const std::vector<ALshort> &heard, const std::vector<ALshort> &tone)
{
	Match m;
	double sum = 0;
	for (size_t i = 0; i < tone.size(); i++) {
		const int d = i < heard.size() ? heard[i] - tone[i] : tone[i];
		m.worst = std::max(m.worst, std::abs(d));
		sum += static_cast<double>(d) * d;
	}
	m.rms = tone.empty() ? 0 : std::sqrt(sum / tone.size());
	return m;
}

}  // namespace wavetest
