#include "audio/alut/alut_mp3.h"

#include <smpeg.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/al_buffer.h"
#include "audio/al_main.h"
#include "audio/alc/alc_context.h"

namespace {

constexpr int kMaxMP3 = 64;
constexpr ALint kMaxPull = 512;

struct DecoderEntry {
	ALuint bid;
	SMPEG *mpeg;
	void *bytes;  // the decoder reads from memory it does not own
	int size;
	SDL_AudioSpec spec;  // what it produces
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

// The decoder trusts what it is given: bytes that do not start (after a
// tag) with a frame header followed by another one, where the stream is
// long enough to hold two, are not handed to it.
bool LooksLikeMpegAudio(const unsigned char *p, size_t size)
{
	size_t at = 0;
	if (size >= 10 && memcmp(p, "ID3", 3) == 0) {
		at = 10 + ((static_cast<size_t>(p[6] & 0x7F) << 21) | (static_cast<size_t>(p[7] & 0x7F) << 14) |
		           (static_cast<size_t>(p[8] & 0x7F) << 7) | (p[9] & 0x7F));
	}
	if (at + 4 > size) {
		return false;
	}
	const size_t length = FrameLength(HeaderAt(p + at));
	if (length == 0) {
		return false;
	}
	return at + length + 4 > size || FrameLength(HeaderAt(p + at + length)) != 0;
}

// A decoder over the entry's bytes: null when they hold no MPEG audio.
SMPEG *NewDecoder(DecoderEntry *entry)
{
	if (!LooksLikeMpegAudio(static_cast<const unsigned char *>(entry->bytes), static_cast<size_t>(entry->size))) {
		return nullptr;
	}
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
	SMPEG_stop(entry->mpeg);
	SMPEG_delete(entry->mpeg);
	entry->mpeg = NewDecoder(entry);
	if (entry->mpeg) {
		SMPEG_actualSpec(entry->mpeg, &entry->spec);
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

// One pull of at most kMaxPull samples, with the table lock held.
ALint Pull(ALuint sid, ALuint bid, ALshort *out, ALint samples)
{
	DecoderEntry *decoder = nullptr;
	for (DecoderEntry &d : decoders) {
		if (d.bid == bid && d.mpeg) {
			decoder = &d;
			break;
		}
	}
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
		return samples;
	}
	// The end of the stream: the next pull starts it again.
	Restart(decoder);
	return got;
}

}  // namespace

ALint MP3_Callback(ALuint sid, ALuint bid, ALshort *out, ALenum, ALint, ALint samples)
{
	if (!out || samples <= 0) {
		return 0;
	}
	ALint total = 0;
	std::lock_guard<std::mutex> lock(tableMutex);
	while (samples > 0) {
		const ALint want = samples > kMaxPull ? kMaxPull : samples;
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
		samples -= want;
	}
	return total;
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
	if (!data || size <= 0 || !alIsBuffer(bid) || bid == 0) {
		return AL_FALSE;
	}
	// The caller may free its bytes once the load returns.
	void *bytes = malloc(static_cast<size_t>(size));
	if (!bytes) {
		return AL_FALSE;
	}
	memcpy(bytes, data, static_cast<size_t>(size));
	DecoderEntry fresh{bid, nullptr, bytes, size, {}};
	fresh.mpeg = NewDecoder(&fresh);
	SDL_AudioSpec &spec = fresh.spec;
	if (!fresh.mpeg || !SMPEG_wantedSpec(fresh.mpeg, &spec) || (spec.channels != 1 && spec.channels != 2)) {
		DeleteDecoder(&fresh);
		return AL_FALSE;
	}

	const ALint cid = _alcCCId;
	_alcLockContext(cid);
	spec.freq = static_cast<int>(canon_speed);
	_alcUnlockContext(cid);
	spec.format = AUDIO_S16LSB;
	const int channels = spec.channels;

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
		SMPEG_actualSpec(fresh.mpeg, &spec);
		*slot = fresh;
	}
	bufferi.load()(bid, AL_CHANNELS, channels);
	_alBufferDataWithCallback_BREM(bid, MP3_Callback, SourceGone, BufferGone);
	return AL_TRUE;
}
