// The tests' one reader of the wave files the audio library's "waveout"
// device writes: a file its writer has closed, or one it still writes (or
// was killed amid). The header is checked by the independent reader in
// tests/fixtures, which refuses any file but PCM of whole frames; the
// samples are read here, from a given frame on, so that a test waiting for
// a sound in a file the game still writes reads only what came after its
// mark, however long the game has run.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vexltest {

// Whether the writer of a wave file is done with it. A file it has closed
// is checked whole: its sizes name its length. One it is still writing, or
// was killed amid, may hold more than its header names, for the header is
// kept behind the sound and the file grows between any two looks at it:
// that file is read as far as its header names.
enum class WaveFile { Finished, Unfinished };

// What was read of a wave file.
struct WaveSound {
	// The independent reader's header line ("riff=... channels=N rate=R
	// byterate=... align=A bits=B data=D"), or what is wrong with the file.
	std::string header;
	int channels = 0, rate = 0;  // 0 when the file could not be read
	size_t first = 0;            // the frame that `samples` start at
	// The interleaved 16-bit samples from frame `first` to the end named.
	std::vector<int> samples;

	size_t Frames() const { return channels > 0 ? samples.size() / (size_t)channels : 0; }
	// The frame after the last one read: where a later read of a growing
	// file can start.
	size_t End() const { return first + Frames(); }
};

// The wave-file output in an engine's HOME (its working folder): the file
// of the first device the engine opened.
inline std::string EngineWaveFile(const std::string &home)
{
	return home + "/openal-0.wav";
}

// The number that follows " name=" in the reader's header line; -1 when
// there is none.
inline long WaveHeaderField(const std::string &header, const char *name)
{
	const std::string key = std::string(" ") + name + "=";
	const size_t at = (" " + header).find(key);
	return at == std::string::npos ? -1 : strtol(header.c_str() + at + key.size() - 1, nullptr, 10);
}

// The 16-bit samples of the file from frame `first` on. Nothing is read
// when the header is wrong (then `header` says why) or names no frame from
// `first` on.
inline WaveSound ReadWave(const std::string &path, WaveFile file, size_t first = 0)
{
	WaveSound wave;
	wave.first = first;
	const CommandResult read =
	    RunCommand(FixtureWriter("wav_reader.py") + (file == WaveFile::Unfinished ? " --cut " : " ") +
	               ShellQuote(path) + " 2>&1");
	wave.header = read.output.substr(0, read.output.find_last_not_of('\n') + 1);
	if (read.status != 0) {
		wave.header = path + ": " + wave.header;
		return wave;
	}
	const long channels = WaveHeaderField(wave.header, "channels"), rate = WaveHeaderField(wave.header, "rate");
	const long align = WaveHeaderField(wave.header, "align"), bits = WaveHeaderField(wave.header, "bits");
	const long named = WaveHeaderField(wave.header, "data");
	if (bits != 16 || channels < 1 || align != 2 * channels || named < 0) {
		wave.header = path + " does not hold 16-bit frames: " + wave.header;
		return wave;
	}
	wave.channels = (int)channels;
	wave.rate = (int)rate;
	const size_t skipped = first * (size_t)align;
	if (skipped >= (size_t)named) {
		return wave;
	}
	std::ifstream in(path, std::ios::binary);
	in.seekg((std::streamoff)(44 + skipped));
	wave.samples.reserve(((size_t)named - skipped) / 2);
	char bytes[65536];
	for (size_t left = (size_t)named - skipped; in && left > 0;) {
		const size_t part = std::min(left, sizeof(bytes));
		in.read(bytes, (std::streamsize)part);
		for (size_t i = 0; i + 1 < (size_t)in.gcount(); i += 2) {
			const unsigned lo = static_cast<uint8_t>(bytes[i]), hi = static_cast<uint8_t>(bytes[i + 1]);
			wave.samples.push_back(static_cast<int16_t>(lo | (hi << 8)));
		}
		left -= part;
	}
	if (!in) {
		wave.header = path + " holds less than its header named: " + wave.header;
		wave.channels = 0;
		wave.samples.clear();
	}
	return wave;
}

// A mark in a file being written: the frames it holds now, counted from
// its length (the header may lag behind the sound by a buffer). Sound that
// starts after the mark is taken lies at or after it, so a test takes its
// mark before the event it waits for and reads from there. 0 while the
// file is missing or holds no frame.
inline size_t WaveMark(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	char head[44];
	struct stat st;
	if (!in.read(head, sizeof(head)) || stat(path.c_str(), &st) != 0) {
		return 0;
	}
	// The frame size is the same in every header the writer puts there once
	// it has any sound, so a header caught amid its rewrite still tells it.
	const size_t align = static_cast<uint8_t>(head[32]) | static_cast<uint8_t>(head[33]) << 8;
	return align == 0 || st.st_size < 44 ? 0 : (size_t)(st.st_size - 44) / align;
}

}  // namespace vexltest
