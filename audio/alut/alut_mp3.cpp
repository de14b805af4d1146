#include "audio/alut/alut_mp3.h"

#include <smpeg.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "audio/al_buffer.h"
#include "audio/al_main.h"
#include "audio/alut/alut_convert.h"

namespace {

constexpr int kMaxMP3 = 64;
constexpr ALint kMaxPull = 512;

struct DecoderEntry {
	ALuint bid;
	SMPEG *mpeg;
	void *bytes;  // the decoder reads from memory it does not own
	int size;
	SDL_AudioSpec output;  // what it produces: the stream's own rate and channels
	ALuint rate;         // the rate it is played at: the decoder's, or a restated stream's own
	alutConvertCarry carry;  // converted to the mixer's rate, not yet handed out
	// The decoder's output that is the encoder's and the decoder's delay,
	// and the sound after it, in frames; no length when the stream does not
	// say. `at` counts the samples decoded since the stream (re)started.
	uint64_t lead, length, at;
};

struct PositionEntry {
	ALuint sid;
	ALint position;
};

// The loader runs on the application's thread, the callback on the mixer's,
// and both walk these tables: one lock, never held while taking another of
// the library's.
std::mutex tableMutex;
DecoderEntry decoders[kMaxMP3];
PositionEntry positions[kMaxMP3];
std::atomic<PFNalBufferi_BREM> bufferi;

void DeleteDecoder(DecoderEntry *entry)
{
	if (entry->mpeg) {
		SMPEG_stop(entry->mpeg);
		SMPEG_delete(entry->mpeg);
	}
	free(entry->bytes);
	*entry = DecoderEntry{};
}

// The bytes of one MPEG audio frame that starts with header h, or 0 when h
// is no valid frame header.
size_t FrameLength(uint32_t h)
{
	static const int kBitrates[2][3][15] = {
	    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
	     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
	     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
	    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
	     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
	     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
	const uint32_t version = (h >> 19) & 3, layer = (h >> 17) & 3, bitrate = (h >> 12) & 15, rate = (h >> 10) & 3;
	if ((h >> 21) != 0x7FF || version == 1 || layer == 0 || bitrate == 0 || bitrate == 15 || rate == 3) {
		return 0;
	}
	static const int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
	const int hz = kRates[version][rate];
	const int kbps = kBitrates[version == 3 ? 0 : 1][3 - layer][bitrate];
	const size_t pad = (h >> 9) & 1;
	if (layer == 3) {  // layer I: slots of four bytes
		return (static_cast<size_t>(12000 * kbps / hz) + pad) * 4;
	}
	const int perFrame = layer == 1 && version != 3 ? 72000 : 144000;  // layer III of versions 2 and 2.5
	return static_cast<size_t>(perFrame * kbps / hz) + pad;
}

uint32_t HeaderAt(const unsigned char *p)
{
	return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Where the tags before the first frame end: tags are no sound, and a
// decoder handed one reads it as frames, cut or shifted. `overrun` is set
// when a tag says it runs past the end of the bytes.
size_t SkipTags(const unsigned char *p, size_t size, bool *overrun = nullptr)
{
	size_t at = 0;
	while (size - at >= 10 && memcmp(p + at, "ID3", 3) == 0) {
		const size_t body = (static_cast<size_t>(p[at + 6] & 0x7F) << 21) | (static_cast<size_t>(p[at + 7] & 0x7F) << 14) |
		                    (static_cast<size_t>(p[at + 8] & 0x7F) << 7) | (p[at + 9] & 0x7F);
		const size_t footer = (p[at + 5] & 0x10) ? 10 : 0;
		if (body + footer > size - at - 10) {
			if (overrun) {
				*overrun = true;
			}
			return size;
		}
		at += 10 + body + footer;
	}
	return at;
}

// The end of the stream without the ID3v1 tag that may close it: its 128
// bytes are no frame, and a last frame followed by them would be taken for
// bytes that only look like a header.
constexpr size_t kId3v1Bytes = 128;

size_t WithoutId3v1(const unsigned char *p, size_t size)
{
	return size >= kId3v1Bytes && memcmp(p + size - kId3v1Bytes, "TAG", 3) == 0 ? size - kId3v1Bytes : size;
}

// Why a stream in which the walk found no frame is refused.
const char *NoFrameWhy(const unsigned char *p, size_t size, size_t audioEnd)
{
	bool overrun = false;
	const size_t tags = SkipTags(p, audioEnd, &overrun);
	if (overrun) {
		return "the stream's ID3v2 tag runs past its end";
	}
	const bool anyTag = tags > 0 || audioEnd < size;
	return tags == audioEnd && anyTag ? "the stream holds tags and no MPEG audio frame"
	                                  : "the stream holds no MPEG audio frame";
}

// True when a whole frame starts at `at` and another one follows it, or
// the bytes end with it: how a frame is told from bytes that look like a
// header.
bool FrameFollows(const unsigned char *p, size_t size, size_t at)
{
	if (at + 4 > size) {
		return false;
	}
	const size_t length = FrameLength(HeaderAt(p + at));
	if (length == 0 || length > size - at) {
		return false;
	}
	return size - at - length < 4 || FrameLength(HeaderAt(p + at + length)) != 0;
}

// A header whose bitrate index is 0: a free-format frame, whose length no
// header states. The decoder plays no such stream.
bool FreeFormat(uint32_t h)
{
	const uint32_t version = (h >> 19) & 3, layer = (h >> 17) & 3, bitrate = (h >> 12) & 15, rate = (h >> 10) & 3;
	return (h >> 21) == 0x7FF && version != 1 && layer != 0 && bitrate == 0 && rate != 3;
}

// The longest free-format frame: layer III of MPEG 2.5 at 8 kHz and 640
// kbps, the most the format allows.
constexpr size_t kMaxFreeFrame = 72000 * 640 / 8000 + 1;

// Whether a free-format frame starts at `at`: where the stream should
// start, or followed by another of its kind within a frame's reach, so that
// bytes which only look like one are not taken for it.
bool FreeFormatAt(const unsigned char *p, size_t size, size_t at, bool streamStart)
{
	if (at + 4 > size || !FreeFormat(HeaderAt(p + at))) {
		return false;
	}
	if (streamStart) {
		return true;
	}
	constexpr uint32_t kKind = 0xFFFFFC00u;  // sync, version, layer, checksum, bitrate, rate
	const uint32_t kind = HeaderAt(p + at) & kKind;
	for (size_t next = at + 4; next + 4 <= size && next - at <= kMaxFreeFrame; next++) {
		if ((HeaderAt(p + next) & kKind) == kind) {
			return true;
		}
	}
	return false;
}

// The first frame of the stream, after its tags: `size` when there is none,
// or when the stream is free-format (`freeFormat` set): the bytes after a
// free-format header are its frame's data, and a header found among them
// would start the stream on noise.
size_t FirstFrame(const unsigned char *p, size_t size, bool *freeFormat = nullptr)
{
	const size_t start = SkipTags(p, size);
	for (size_t at = start; at + 4 <= size; at++) {
		if (FrameFollows(p, size, at)) {
			return at;
		}
		if (FreeFormatAt(p, size, at, at == start)) {
			if (freeFormat) {
				*freeFormat = true;
			}
			return size;
		}
	}
	return size;
}

// The checksum an encoder's tag carries of the frame's bytes before it.
uint16_t TagCrc(const unsigned char *p, size_t n)
{
	uint16_t crc = 0;
	for (size_t i = 0; i < n; i++) {
		crc ^= p[i];
		for (int k = 0; k < 8; k++) {
			crc = crc & 1 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
		}
	}
	return crc;
}

// The synthesis delay of every layer III decoder, and the delay of the
// common encoder, which a stream without its tag is taken to have: its
// noise would otherwise be heard before a sharp start.
constexpr uint64_t kSynthesisDelay = 529, kUsualEncoderDelay = 576;

struct EncoderGap {
	uint64_t lead = kUsualEncoderDelay + kSynthesisDelay;
	uint64_t length = 0;    // 0: to the end of the stream
	bool tagFrame = false;  // the first frame holds a tag, not sound
};

// What the encoder's tag in a layer III stream's first frame (of `size`
// bytes, whole) says of the decoded samples: the encoder's delay and its
// padding at the end are not sound, and neither is the synthesis delay of
// every layer III decoder. A sharp start leaves noise in the delay, which
// would be heard before the sound. The usual delay and no end when the tag
// is missing or its checksum does not hold (an older encoder's tag is still
// a frame without sound); nothing for the other layers.
EncoderGap GapOf(const unsigned char *p, size_t size)
{
	const uint32_t h = HeaderAt(p);
	const uint32_t version = (h >> 19) & 3, layer = (h >> 17) & 3;
	if (layer != 1) {
		return {0, 0};
	}
	const bool mono = ((h >> 6) & 3) == 3;
	const size_t side = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
	const size_t tag = 4 + (((h >> 16) & 1) ? 0 : 2) + side;
	if (tag + 12 > size || (memcmp(p + tag, "Xing", 4) != 0 && memcmp(p + tag, "Info", 4) != 0)) {
		return {};
	}
	EncoderGap tagged;
	tagged.tagFrame = true;
	const uint32_t flags = HeaderAt(p + tag + 4);
	if (!(flags & 1)) {
		return tagged;  // no frame count
	}
	const uint64_t frames = HeaderAt(p + tag + 8);
	const size_t ext = tag + 12 + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
	if (ext + 36 > size || TagCrc(p, ext + 34) != (p[ext + 34] << 8 | p[ext + 35])) {
		return tagged;
	}
	const uint64_t delay = static_cast<uint64_t>(p[ext + 21]) << 4 | p[ext + 22] >> 4;
	const uint64_t padding = static_cast<uint64_t>(p[ext + 22] & 15) << 8 | p[ext + 23];
	const uint64_t total = frames * (version == 3 ? 1152 : 576);
	if (total <= delay + padding) {
		return tagged;
	}
	return {delay + kSynthesisDelay, total - delay - padding, true};
}

// MPEG 2.5 (11.025, 12 and 8 kHz) is the low-rate extension of MPEG 2,
// which the decoder does not know. 11.025 and 12 kHz lay out their
// scale-factor bands, long and short, as MPEG 2 does at 16 kHz: such a
// frame is restated as a 16 kHz frame, the stream played at its own rate.
// The 16 kHz frames are longer, so the frames' main data is laid out anew
// in them (CopyFrames). 8 kHz has bands of its own and is refused, as is a
// stream whose frames cannot be restated: never played as noise.
constexpr uint32_t kRestatedRateIndex = 2;  // 16 kHz in MPEG 2

// The MPEG 2 header at 16 kHz, without a checksum, whose frame is the
// least at least `bytes` long; 0 when none is.
uint32_t RestatedHeader(uint32_t h, size_t bytes)
{
	for (uint32_t bitrate = 1; bitrate < 15; bitrate++) {
		for (uint32_t pad = 0; pad < 2; pad++) {
			const uint32_t r = (h & ~(3u << 19) & ~(15u << 12) & ~(3u << 10) & ~(1u << 9)) | 2u << 19 | 1u << 16 |
			                   bitrate << 12 | kRestatedRateIndex << 10 | pad << 9;
			if (FrameLength(r) >= bytes) {
				return r;
			}
		}
	}
	return 0;
}

// Why the decoder cannot take a layer III frame of MPEG 2 or 2.5 (of
// `length` bytes, whole), or null when it can. It divides by zero on a
// granule that switches windows and sets the mixed-block flag, whatever
// the block type; window switching to block type 0, which the format does
// not allow, is refused with them. No encoder writes either. MPEG 1 frames
// of every such form decode. Each channel's side information is 63 bits,
// after the main data start and the private bits; its window switching
// flag, block type and mixed-block flag sit at fixed places.
const char *UnsafeBlocks(const unsigned char *p, size_t length)
{
	const uint32_t h = HeaderAt(p);
	if (((h >> 17) & 3) != 1 || ((h >> 19) & 3) == 3) {
		return nullptr;
	}
	const size_t channels = ((h >> 6) & 3) == 3 ? 1 : 2;
	const size_t side = 4 + (((h >> 16) & 1) ? 0 : 2);
	if (side + (channels == 1 ? 9 : 17) > length) {
		return "layer III frames too short for their side information are not supported";
	}
	auto bits = [&](size_t at, int count) {
		uint32_t v = 0;
		for (int k = 0; k < count; k++, at++) {
			v = v << 1 | ((p[side + at / 8] >> (7 - at % 8)) & 1);
		}
		return v;
	};
	for (size_t ch = 0; ch < channels; ch++) {
		const size_t granule = 8 + channels + 63 * ch;
		if (!bits(granule + 38, 1)) {
			continue;  // no window switching
		}
		if (bits(granule + 41, 1)) {
			return "layer III frames with mixed blocks are not supported";
		}
		if (bits(granule + 39, 2) == 0) {
			return "layer III frames that switch windows to block type 0 are not supported";
		}
	}
	return nullptr;
}

// The fields every frame of a stream shares with its first: version,
// layer and rate. The decoder keeps what the first frame set up.
constexpr uint32_t kStreamBits = 3u << 19 | 3u << 17 | 3u << 10;

// The frames the decoder may see, in order.
struct FrameWalk {
	std::vector<std::pair<size_t, size_t>> frames;  // where each starts, its bytes
	uint32_t last = 0;                              // the last one's header
	int lowRate = 0;                                // an MPEG 2.5 stream's rate
	const char *refused = nullptr;                  // why the stream is not decoded
};

// The stream's whole frames: the decoder reads a frame as its header says,
// so a stream cut inside one would have it read past the end. Tags, bytes
// between frames and frames unlike the first are left out, so that the
// decoder meets nothing the walk did not check; between frames the walk
// resynchronises on a header that a second one follows, as a decoder does.
FrameWalk WalkFrames(const unsigned char *p, size_t size)
{
	FrameWalk walk;
	bool freeFormat = false;
	size_t at = FirstFrame(p, size, &freeFormat);
	if (freeFormat) {
		walk.refused = "free-format streams are not supported";
		return walk;
	}
	const uint32_t stream = at < size ? HeaderAt(p + at) & kStreamBits : 0;
	while (at + 4 <= size) {
		const uint32_t h = HeaderAt(p + at);
		const size_t length = FrameLength(h);
		if (length != 0 && length <= size - at && (h & kStreamBits) == stream) {
			if (const char *unsafe = UnsafeBlocks(p + at, length)) {
				walk.refused = unsafe;
				return walk;
			}
			if (((h >> 19) & 3) == 0) {
				if (((h >> 17) & 3) != 1) {
					walk.refused = "MPEG 2.5 streams of layers I and II are not supported";
					return walk;
				}
				static const int kRates[3] = {11025, 12000, 8000};
				walk.lowRate = kRates[(h >> 10) & 3];
			}
			walk.frames.emplace_back(at, length);
			walk.last = h;
			at += length;
			continue;
		}
		if (length != 0 && length > size - at && (h & kStreamBits) == stream) {
			break;  // cut inside this frame
		}
		for (at++; at + 4 <= size && !((HeaderAt(p + at) & kStreamBits) == stream && FrameFollows(p, size, at)); at++) {
		}
	}
	return walk;
}

// Writes the walk's frames at `out` (null: only counts) as the decoder is
// to read them, MPEG 2.5 ones restated: the bytes written, 0 when a frame
// cannot be restated.
size_t CopyFrames(const unsigned char *p, const FrameWalk &walk, bool tagFrame, unsigned char *out, uint32_t *last)
{
	size_t written = 0;
	*last = walk.last;
	if (!walk.lowRate) {
		for (const auto &f : walk.frames) {
			if (out) {
				memcpy(out + written, p + f.first, f.second);
			}
			written += f.second;
		}
		return written;
	}
	// The restated frames are longer. Each frame's main data (its
	// granule's bits, which may begin in earlier frames) is laid out anew
	// in the larger areas: as early as it may go, after the frame before
	// it's and at most 255 bytes (the pointer's reach) before its own
	// area. That always fits, as the areas only grew.
	std::vector<unsigned char> data;  // the main data areas, one after another
	std::vector<unsigned char> moved;
	size_t placed = 0;  // where the last frame's main data ended, anew
	for (const auto &f : walk.frames) {
		const uint32_t h = HeaderAt(p + f.first);
		const size_t check = ((h >> 16) & 1) ? 0 : 2;
		const size_t channels = ((h >> 6) & 3) == 3 ? 1 : 2;
		const size_t side = channels == 1 ? 9 : 17;
		const size_t bytes = f.second - check;  // the new header has no checksum
		const uint32_t restated = RestatedHeader(h, bytes);
		if (restated == 0 || bytes < 4 + side) {
			return 0;
		}
		const unsigned char *sideInfo = p + f.first + 4 + check;
		// The granule's bits: part2_3_length of each channel.
		size_t bits = 0;
		for (size_t ch = 0; ch < channels; ch++) {
			const size_t at = 8 + channels + 63 * ch;
			size_t v = 0;
			for (size_t k = at; k < at + 12; k++) {
				v = v << 1 | ((sideInfo[k / 8] >> (7 - k % 8)) & 1);
			}
			bits += v;
		}
		const size_t length = (bits + 7) / 8, reach = sideInfo[0];
		const size_t area = data.size(), newArea = moved.size();
		data.insert(data.end(), sideInfo + side, p + f.first + f.second);
		moved.resize(newArea + FrameLength(restated) - 4 - side);
		const size_t to = std::max(placed, newArea - std::min<size_t>(newArea, 255));
		// A granule whose data is not there (the stream was cut after the
		// start of the data it points back to, or its part lengths or its
		// pointer reach past its own frame) is silence; the rest of the
		// stream plays, as it does at the rates the decoder knows.
		const bool there = reach <= area && area - reach + length <= data.size() && to <= newArea &&
		                   to + length <= moved.size();
		if (there) {
			memcpy(moved.data() + to, data.data() + area - reach, length);
			placed = to + length;
		}
		if (tagFrame && area == 0) {
			// The encoder's tag is no sound, but the decoder knows it by its bytes.
			memcpy(moved.data(), data.data(), std::min(moved.size(), data.size()));
			placed = moved.size();
		}
		if (out) {
			for (int k = 0; k < 4; k++) {
				out[written + k] = static_cast<unsigned char>(restated >> (24 - 8 * k));
			}
			if (there) {
				memcpy(out + written + 4, sideInfo, side);
				out[written + 4] = static_cast<unsigned char>(newArea - to);
			} else {
				memset(out + written + 4, 0, side);  // no bits: a silent granule
			}
		}
		written += 4 + side + (moved.size() - newArea);
		*last = restated;
	}
	if (out) {
		// The areas, now that every frame's data is in place.
		size_t at = 0, area = 0;
		for (const auto &f : walk.frames) {
			(void)f;
			const uint32_t h = HeaderAt(out + at);
			const size_t side = ((h >> 6) & 3) == 3 ? 9 : 17;
			const size_t room = FrameLength(h) - 4 - side;
			memcpy(out + at + 4 + side, moved.data() + area, room);
			area += room;
			at += FrameLength(h);
		}
	}
	return written;
}

// The copy the decoder reads: the stream's whole frames, silent frames
// like them (without a checksum) before the first and two after the last.
// The decoder drops the first two frames it reads: an encoder's tag frame
// is one of them, else two silent ones go before the sound. The last frame's
// synthesis ends in the next: with the silent ones after it, the whole
// sound is heard. Null when nothing decodes, with a message when the stream
// holds what the decoder cannot take; `gap` is what the encoder's tag in
// the first frame says of the decoded samples, `lowRate` the rate of a
// restated MPEG 2.5 stream.
void *DecoderBytes(const void *data, size_t size, size_t *length, int *lowRate, EncoderGap *gap)
{
	constexpr size_t kFlush = 2;
	const unsigned char *bytes = static_cast<const unsigned char *>(data);
	const size_t fileSize = size;
	size = WithoutId3v1(bytes, size);
	const size_t start = FirstFrame(bytes, size);
	const size_t firstLength = start + 4 <= size ? FrameLength(HeaderAt(bytes + start)) : 0;
	*gap = firstLength && firstLength <= size - start ? GapOf(bytes + start, firstLength) : EncoderGap{};
	const FrameWalk walk = WalkFrames(bytes, size);
	uint32_t last = 0;
	const size_t whole = walk.refused || walk.lowRate == 8000 ? 0 : CopyFrames(bytes, walk, gap->tagFrame, nullptr, &last);
	if (walk.refused) {
		fprintf(stderr, "alutLoadMP3_BREM: %s\n", walk.refused);
	} else if (walk.frames.empty()) {
		fprintf(stderr, "alutLoadMP3_BREM: %s\n", NoFrameWhy(bytes, fileSize, size));
	} else if (walk.lowRate && !whole) {
		fprintf(stderr, walk.lowRate == 8000 ? "alutLoadMP3_BREM: %d Hz MPEG 2.5 streams are not supported\n"
		                                     : "alutLoadMP3_BREM: this %d Hz MPEG 2.5 stream's frames cannot be decoded\n",
		        walk.lowRate);
	}
	const size_t kLead = gap->tagFrame ? 1 : 2;  // with a tag, the frame that holds it
	if (whole && !gap->length && ((walk.last >> 17) & 3) == 1) {
		// Without the encoder's word on its padding, the sound ends where
		// the stream's own frames end, as a decoder would end it by itself:
		// the silent frames after them only carry out the synthesis of the
		// last, and the encoder's padding covers that.
		const uint64_t perFrame = ((walk.last >> 19) & 3) == 3 ? 1152 : 576;
		const uint64_t samples = (walk.frames.size() - (gap->tagFrame ? 1 : 0)) * perFrame;
		gap->length = samples > gap->lead ? samples - gap->lead : 0;
	}
	const uint32_t silent = last | 1u << 16;
	const size_t frame = whole ? FrameLength(silent) : 0;
	const size_t total = whole + (kLead + kFlush) * frame;
	unsigned char *copy = whole ? static_cast<unsigned char *>(calloc(total, 1)) : nullptr;
	if (!copy) {
		return nullptr;
	}
	CopyFrames(bytes, walk, gap->tagFrame, copy + kLead * frame, &last);
	const size_t silentAt[] = {0, frame * (kLead - 1), whole + kLead * frame, whole + (kLead + 1) * frame};
	for (size_t s : silentAt) {
		for (int k = 0; k < 4; k++) {
			copy[s + k] = static_cast<unsigned char>(silent >> (24 - 8 * k));
		}
	}
	*length = total;
	*lowRate = walk.lowRate;
	return copy;
}

// A decoder over the entry's bytes: null when they hold no MPEG audio.
SMPEG *NewDecoder(DecoderEntry *entry)
{
	SMPEG *mpeg = SMPEG_new_data(entry->bytes, entry->size, nullptr, 0);
	if (!mpeg) {
		return nullptr;
	}
	SMPEG_Info info{};
	SMPEG_getinfo(mpeg, &info);
	// Asking a stream without audio for its format reads a decoder that does not exist.
	if (SMPEG_error(mpeg) || !info.has_audio) {
		SMPEG_delete(mpeg);
		return nullptr;
	}
	return mpeg;
}

// The decoder keeps its synthesis state across a rewind, so a stream that
// starts again is decoded by a fresh one and sounds exactly as it did.
void Restart(DecoderEntry *entry)
{
	entry->at = 0;
	SMPEG_stop(entry->mpeg);
	SMPEG_delete(entry->mpeg);
	entry->mpeg = NewDecoder(entry);
	if (entry->mpeg) {
		SMPEG_actualSpec(entry->mpeg, &entry->output);
		SMPEG_enableaudio(entry->mpeg, 1);
		SMPEG_enablevideo(entry->mpeg, 0);
	}
}

void SourceGone(ALuint sid)
{
	std::lock_guard<std::mutex> lock(tableMutex);
	for (PositionEntry &p : positions) {
		if (p.sid == sid) {
			p = PositionEntry{};
		}
	}
}

void BufferGone(ALuint bid)
{
	std::lock_guard<std::mutex> lock(tableMutex);
	for (DecoderEntry &d : decoders) {
		if (d.bid == bid) {
			DeleteDecoder(&d);
		}
	}
}

DecoderEntry *FindDecoder(ALuint bid)
{
	for (DecoderEntry &d : decoders) {
		if (d.bid == bid && d.mpeg) {
			return &d;
		}
	}
	return nullptr;
}

// One pull of at most kMaxPull samples, with the table lock held.
ALint Pull(ALuint sid, ALuint bid, ALshort *out, ALint samples)
{
	DecoderEntry *decoder = FindDecoder(bid);
	if (!decoder) {
		fprintf(stderr, "No buffer id %d in data structures\n", bid);
		return -1;
	}
	PositionEntry *position = nullptr;
	for (PositionEntry &p : positions) {
		if (p.sid == sid) {
			position = &p;
			break;
		}
	}
	if (!position) {
		position = &positions[0];
		for (PositionEntry &p : positions) {
			if (p.sid == 0) {
				position = &p;
				break;
			}
		}
		position->sid = sid;
		position->position = 0;
		SMPEG_enableaudio(decoder->mpeg, 1);
		SMPEG_enablevideo(decoder->mpeg, 0);
	}
	if (SMPEG_status(decoder->mpeg) != SMPEG_PLAYING) {
		SMPEG_play(decoder->mpeg);
	}
	memset(out, 0, static_cast<size_t>(samples) * sizeof(ALshort));
	const int bytes = SMPEG_playAudio(decoder->mpeg, reinterpret_cast<Uint8 *>(out), samples * 2);
	const ALint got = bytes > 0 ? bytes / 2 : 0;
	if (got >= samples) {
		position->position += samples;
		decoder->at += static_cast<uint64_t>(samples);
		return samples;
	}
	// The end of the stream: the next pull starts it again.
	Restart(decoder);
	return got;
}

// Up to `samples` samples at the stream's own rate, pulled in pieces of at
// most kMaxPull: fewer at the end of the stream, -1 when nothing decodes.
ALint PullPieces(ALuint sid, ALuint bid, ALshort *out, uint64_t samples)
{
	ALint total = 0;
	while (samples > 0) {
		const ALint want = samples > static_cast<uint64_t>(kMaxPull) ? kMaxPull : static_cast<ALint>(samples);
		const ALint got = Pull(sid, bid, out, want);
		if (got < 0) {
			return total > 0 ? total : -1;
		}
		total += got;
		// A short piece is the end of the stream; what follows would be its start again.
		if (got < want) {
			break;
		}
		out += want;
		samples -= static_cast<uint64_t>(want);
	}
	return total;
}

// The stream's sound: PullPieces without what its encoder's tag says is
// none, the lead dropped at the start, the end made where the sound ends.
ALint DecodePieces(ALuint sid, ALuint bid, ALshort *out, uint64_t samples)
{
	DecoderEntry *decoder = FindDecoder(bid);
	if (!decoder) {
		return PullPieces(sid, bid, out, samples);
	}
	const uint64_t channels = static_cast<uint64_t>(decoder->output.channels);
	const uint64_t lead = decoder->lead * channels;
	const uint64_t end = decoder->length ? lead + decoder->length * channels : UINT64_MAX;
	ALshort dropped[kMaxPull];
	while (decoder->at < lead) {
		const uint64_t want = std::min<uint64_t>(kMaxPull, lead - decoder->at);
		const ALint got = PullPieces(sid, bid, dropped, want);
		if (got < 0 || static_cast<uint64_t>(got) < want) {
			return got < 0 ? -1 : 0;  // the stream ended (and starts again) before its sound
		}
	}
	if (decoder->at >= end) {
		// The last pull was the sound's end, in full: this one is short.
		if (decoder->mpeg) {
			Restart(decoder);
		}
		return 0;
	}
	const uint64_t room = end - decoder->at;
	const ALint got = PullPieces(sid, bid, out, std::min(samples, room));
	if (got >= 0 && room < samples && static_cast<uint64_t>(got) == room && decoder->mpeg) {
		Restart(decoder);
	}
	return got;
}

}  // namespace

ALint MP3_Callback(ALuint sid, ALuint bid, ALshort *out, ALenum format, ALint rate, ALint samples)
{
	if (!out || samples <= 0) {
		return 0;
	}
	std::lock_guard<std::mutex> lock(tableMutex);
	DecoderEntry *decoder = FindDecoder(bid);
	if (!decoder) {
		fprintf(stderr, "No buffer id %d in data structures\n", bid);
		return -1;
	}
	const ALint channels = decoder->output.channels;
	const ALuint from = decoder->rate;
	if (alutSameFormat(channels, from, format, rate) && decoder->carry.held.empty()) {
		return DecodePieces(sid, bid, out, static_cast<uint64_t>(samples));
	}
	return alutPullConverted(decoder->carry, channels, from, format, rate, out, samples,
	                         [&](ALshort *block, uint64_t wanted) { return DecodePieces(sid, bid, block, wanted); });
}

ALboolean alutLoadMP3_BREM(ALuint bid, const ALvoid *data, ALint size)
{
	if (!bufferi) {
		bufferi = reinterpret_cast<PFNalBufferi_BREM>(alGetProcAddress("alBufferi_BREM"));
		if (!bufferi) {
			fputs("Need alBufferi_BREM\n", stderr);
			return AL_FALSE;
		}
	}
	if (!alIsBuffer(bid) || bid == 0) {
		return AL_FALSE;
	}
	if (!data || size <= 0) {
		fputs("alutLoadMP3_BREM: the stream is empty\n", stderr);
		return AL_FALSE;
	}
	// The caller may free its bytes once the load returns.
	size_t length = 0;
	int lowRate = 0;
	EncoderGap gap;
	void *bytes = DecoderBytes(data, static_cast<size_t>(size), &length, &lowRate, &gap);
	if (!bytes || length > 0x7FFFFFFF) {
		free(bytes);
		return AL_FALSE;
	}
	DecoderEntry fresh{bid, nullptr, bytes, static_cast<int>(length), {}, 0, {}, gap.lead, gap.length, 0};
	fresh.mpeg = NewDecoder(&fresh);
	SDL_AudioSpec &output = fresh.output;
	if (!fresh.mpeg || !SMPEG_wantedSpec(fresh.mpeg, &output) || (output.channels != 1 && output.channels != 2)) {
		fputs("alutLoadMP3_BREM: the decoder finds no audio it can play in the stream\n", stderr);
		DeleteDecoder(&fresh);
		return AL_FALSE;
	}

	// Decoded at the stream's own rate: each pull converts to the mixer's.
	output.format = AUDIO_S16LSB;
	SMPEG_actualSpec(fresh.mpeg, &output);
	fresh.rate = static_cast<ALuint>(lowRate ? lowRate : output.freq);
	const int channels = output.channels;

	{
		std::lock_guard<std::mutex> lock(tableMutex);
		DecoderEntry *slot = nullptr;
		for (DecoderEntry &d : decoders) {
			if (d.bid == bid) {
				DeleteDecoder(&d);
				slot = &d;
				break;
			}
		}
		for (int i = 0; !slot && i < kMaxMP3; i++) {
			if (decoders[i].bid == 0) {
				slot = &decoders[i];
			}
		}
		if (!slot) {
			// Every slot holds another buffer: refused now rather than failing at play.
			DeleteDecoder(&fresh);
			return AL_FALSE;
		}
		*slot = fresh;
	}
	bufferi.load()(bid, AL_CHANNELS, channels);
	_alBufferDataWithCallback_BREM(bid, MP3_Callback, SourceGone, BufferGone);
	return AL_TRUE;
}
