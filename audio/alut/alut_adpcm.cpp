#include "audio/alut/alut_adpcm.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/al_buffer.h"
#include "audio/al_main.h"
#include "audio/al_mixer.h"
#include "audio/alut/alut_convert.h"
#include "audio/audioconvert/audioconvert.h"

namespace {

constexpr int kEntries = 1024;
constexpr ALint kFree = -1;

struct RawBuffer {
	ALint bid = kFree;
	ALuint size = 0;
	ALuint rate = 0;
	ALuint channels = 0;
	ALint bits = 0;
	ALubyte *data = nullptr;
};

struct RawSource {
	ALint sid = kFree;
	ALint bid = kFree;
	ALuint position = 0;  // in nibbles
	ADPCMState state{};
	alutConvertCarry carry;  // converted to the mixer's rate, not yet handed out
};

// The block codings share their tables' shape; Info is the coding's state.
template <typename Info>
struct BlockBuffer {
	ALint bid = kFree;
	ALuint size = 0;
	uint64_t samples = 0;  // what every whole block decodes to
	Info info{};
	ALubyte *data = nullptr;
};

template <typename Info>
struct BlockSource {
	ALint sid = kFree;
	ALint bid = kFree;
	ALuint position = 0;  // input bytes
	Info info{};
	ALshort *scratch = nullptr;
	ALuint held = 0;  // bytes decoded into scratch
	ALuint read = 0;  // bytes of them handed out
	uint64_t remaining = 0;
	ALuint refill = 0;  // input bytes decoded at a time: whole blocks
	alutConvertCarry carry;  // converted to the mixer's rate, not yet handed out
};

// Loaders run on the application's thread and the callbacks on the
// mixer's: one lock over every table, taken last and never held while
// another of the library's locks is taken.
std::mutex tableMutex;
RawBuffer rawBuffers[kEntries];
RawSource rawSources[kEntries];
BlockBuffer<IMAADPCMInfo> imaBuffers[kEntries];
BlockSource<IMAADPCMInfo> imaSources[kEntries];
BlockBuffer<MSADPCMInfo> msBuffers[kEntries];
BlockSource<MSADPCMInfo> msSources[kEntries];

template <typename Entry>
void FreeData(Entry &entry)
{
	free(entry.data);
	entry = Entry{};
}

template <typename Entry>
void FreeScratch(Entry &entry)
{
	free(entry.scratch);
	entry = Entry{};
}

void FreeRawSource(RawSource &entry)
{
	entry = RawSource{};
}

void Clear(RawSource &entry)
{
	FreeRawSource(entry);
}

template <typename Info>
void Clear(BlockSource<Info> &entry)
{
	FreeScratch(entry);
}

// A buffer loaded again, by any loader, drops what it held.
void ForgetBuffer(ALint bid)
{
	for (int i = 0; i < kEntries; i++) {
		if (rawBuffers[i].bid == bid) {
			FreeData(rawBuffers[i]);
		}
		if (imaBuffers[i].bid == bid) {
			FreeData(imaBuffers[i]);
		}
		if (msBuffers[i].bid == bid) {
			FreeData(msBuffers[i]);
		}
		if (rawSources[i].bid == bid) {
			FreeRawSource(rawSources[i]);
		}
		if (imaSources[i].bid == bid) {
			FreeScratch(imaSources[i]);
		}
		if (msSources[i].bid == bid) {
			FreeScratch(msSources[i]);
		}
	}
}

template <typename Entry>
Entry *FirstFree(Entry (&table)[kEntries])
{
	for (Entry &e : table) {
		if (e.bid == kFree) {
			return &e;
		}
	}
	return nullptr;
}

template <typename Entry>
Entry *FindBuffer(Entry (&table)[kEntries], ALuint bid)
{
	for (Entry &e : table) {
		if (e.bid != kFree && static_cast<ALuint>(e.bid) == bid) {
			return &e;
		}
	}
	return nullptr;
}

// The source's entry for this buffer: a source that moves on to another
// buffer starts afresh, never at a position inside the old one's data.
template <typename Entry, typename Reset>
Entry *FindSource(Entry (&table)[kEntries], ALuint sid, ALint bid, Reset reset)
{
	Entry *entry = nullptr;
	for (Entry &e : table) {
		if (e.sid != kFree && static_cast<ALuint>(e.sid) == sid) {
			entry = &e;
			break;
		}
	}
	if (entry && entry->bid == bid) {
		return entry;
	}
	if (!entry) {
		for (Entry &e : table) {
			if (e.sid == kFree) {
				entry = &e;
				break;
			}
		}
	}
	if (!entry) {
		fprintf(stderr, "ADPCM: no room for source %u\n", sid);
		return nullptr;
	}
	reset(*entry);
	entry->sid = static_cast<ALint>(sid);
	entry->bid = bid;
	return entry;
}

bool LiveBuffer(ALuint bid)
{
	_alLockBuffer();
	const bool live = bid != 0 && _alGetBuffer(bid) != nullptr;
	_alUnlockBuffer();
	return live;
}

ALubyte *Copy(const ALvoid *data, ALuint size)
{
	ALubyte *copy = static_cast<ALubyte *>(malloc(size ? size : 1));
	if (copy) {
		memcpy(copy, data, size);
	}
	return copy;
}

template <typename Entry>
void SourceGoneFrom(Entry (&table)[kEntries], ALuint sid)
{
	std::lock_guard<std::mutex> lock(tableMutex);
	for (Entry &e : table) {
		if (e.sid != kFree && static_cast<ALuint>(e.sid) == sid) {
			Clear(e);
		}
	}
}

template <typename Entry>
void BufferGoneFrom(Entry (&table)[kEntries], ALuint bid)
{
	std::lock_guard<std::mutex> lock(tableMutex);
	if (Entry *e = FindBuffer(table, bid)) {
		FreeData(*e);
	}
}

void RawSourceGone(ALuint sid)
{
	SourceGoneFrom(rawSources, sid);
}

void RawBufferGone(ALuint bid)
{
	BufferGoneFrom(rawBuffers, bid);
}

void IMASourceGone(ALuint sid)
{
	SourceGoneFrom(imaSources, sid);
}

void IMABufferGone(ALuint bid)
{
	BufferGoneFrom(imaBuffers, bid);
}

void MSSourceGone(ALuint sid)
{
	SourceGoneFrom(msSources, sid);
}

void MSBufferGone(ALuint bid)
{
	BufferGoneFrom(msBuffers, bid);
}

struct Callbacks {
	al_buffer_data_callback data;
	al_source_destroy_callback sourceGone;
	al_buffer_destroy_callback bufferGone;
};

// Enters a copy of the data under the buffer, in place of what any loader
// held for it: false (nothing changed) when the table is full or the copy
// fails.
template <typename Entry, typename Fill>
bool EnterCopy(Entry (&table)[kEntries], ALuint bid, const ALvoid *data, ALuint size, Fill fill)
{
	ALubyte *copy = Copy(data, size);
	if (!copy) {
		return false;
	}
	std::lock_guard<std::mutex> lock(tableMutex);
	if (!FindBuffer(table, bid) && !FirstFree(table)) {
		fprintf(stderr, "ADPCM: all %d buffer entries are taken, buffer %u refused\n", kEntries, bid);
		free(copy);
		return false;
	}
	ForgetBuffer(static_cast<ALint>(bid));
	Entry *entry = FirstFree(table);
	entry->bid = static_cast<ALint>(bid);
	entry->size = size;
	entry->data = copy;
	fill(*entry);
	return true;
}

// The same, and the buffer becomes a callback buffer.
template <typename Entry, typename Fill>
bool Enter(Entry (&table)[kEntries], ALuint bid, const ALvoid *data, ALuint size, const Callbacks &callbacks, Fill fill)
{
	if (!EnterCopy(table, bid, data, size, fill)) {
		return false;
	}
	_alBufferDataWithCallback_BREM(bid, callbacks.data, callbacks.sourceGone, callbacks.bufferGone);
	return true;
}

// The decoders of the two block codings, by their state's type.
int DecodeBlocks(const ALubyte *data, ALshort *out, ALuint length, IMAADPCMInfo *info)
{
	return IMA_ADPCM_decode(data, out, length, info, 0);
}

int DecodeBlocks(const ALubyte *data, ALshort *out, ALuint length, MSADPCMInfo *info)
{
	return msadpcm_decode(data, out, length, info, 0);
}

uint64_t BlockSamples(const IMAADPCMInfo *info, uint64_t length)
{
	return _acIMAADPCMSamples(info, length);
}

uint64_t BlockSamples(const MSADPCMInfo *info, uint64_t length)
{
	return _acMSADPCMSamples(info, length);
}

// The buffer reports the coding's channels, and the mixer then asks for
// them: a stereo file keeps its left and right apart instead of being
// mixed down.
void KeepChannels(ALuint bid, ALint channels)
{
	alMixBufGuard mixing;  // a pass reads the format of the buffers it plays unlocked
	_alLockBuffer();
	if (al_buffer_rec *buf = _alGetBuffer(bid)) {
		buf->format = static_cast<ALushort>(channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16);
	}
	_alUnlockBuffer();
}

template <typename Info>
bool LoadBlocks(BlockBuffer<Info> (&table)[kEntries], ALuint bid, const ALvoid *data, ALuint size, const Info &info,
                const Callbacks &callbacks)
{
	if (!LiveBuffer(bid) || !EnterCopy(table, bid, data, size, [&](BlockBuffer<Info> &e) {
		    e.info = info;
		    e.samples = BlockSamples(&info, size);
	    })) {
		return false;
	}
	KeepChannels(bid, info.wChannels);
	_alBufferDataWithCallback_BREM(bid, callbacks.data, callbacks.sourceGone, callbacks.bufferGone);
	return true;
}

// Input bytes decoded at a time: the loaders' block count, in 64 bits,
// never more than the whole blocks the data hold.
uint64_t RefillBytes(const IMAADPCMInfo &info, ALuint size)
{
	const uint64_t k = static_cast<uint64_t>(info.wBlockAlign) * info.wSamplesPerBlock * 8;
	const uint64_t whole = size / info.wBlockAlign * static_cast<uint64_t>(info.wBlockAlign);
	return k < whole ? k / info.wBlockAlign * info.wBlockAlign : whole;
}

uint64_t RefillBytes(const MSADPCMInfo &info, ALuint size)
{
	const uint64_t k = static_cast<uint64_t>(info.wBlockAlign) * info.wSamplesPerBlock;
	const uint64_t whole = size / info.wBlockAlign * static_cast<uint64_t>(info.wBlockAlign);
	return k < whole ? k / info.wBlockAlign * info.wBlockAlign : whole;
}

template <typename Info>
void StartSource(BlockSource<Info> &entry, const BlockBuffer<Info> &buffer)
{
	entry.position = 0;
	entry.info = buffer.info;
	entry.held = entry.read = 0;
	entry.remaining = buffer.samples;
}

// Hands out up to `wanted` samples of the source's stream into out: the
// count delivered, or -1 when the decoder fails. The last pull leaves the
// source at the start of the stream.
template <typename Info>
ALint Deliver(BlockSource<Info> &entry, const BlockBuffer<Info> &buffer, ALshort *out, uint64_t wanted)
{
	if (!entry.scratch && entry.refill > 0) {
		return -1;
	}
	const bool last = entry.remaining <= wanted;
	if (last) {
		wanted = entry.remaining;
	}
	uint64_t bytes = wanted * 2;
	ALubyte *dst = reinterpret_cast<ALubyte *>(out);
	while (bytes > 0) {
		if (entry.read >= entry.held) {
			const uint64_t left = buffer.size - entry.position;
			const uint64_t input = entry.refill < left ? entry.refill : left / entry.info.wBlockAlign * entry.info.wBlockAlign;
			if (input == 0 || DecodeBlocks(buffer.data + entry.position, entry.scratch, static_cast<ALuint>(input),
			                               &entry.info) < 0) {
				break;
			}
			entry.position += static_cast<ALuint>(input);
			entry.held = static_cast<ALuint>(BlockSamples(&entry.info, input) * 2);
			entry.read = 0;
		}
		const uint64_t have = entry.held - entry.read;
		const uint64_t take = have < bytes ? have : bytes;
		memcpy(dst, reinterpret_cast<ALubyte *>(entry.scratch) + entry.read, take);
		dst += take;
		entry.read += static_cast<ALuint>(take);
		bytes -= take;
	}
	const uint64_t delivered = wanted - bytes / 2;
	entry.remaining -= delivered < entry.remaining ? delivered : entry.remaining;
	if (last || bytes > 0) {
		StartSource(entry, buffer);
	}
	return static_cast<ALint>(delivered);
}

// The source's entry, made on its first pull with a scratch block that
// holds what one refill decodes to: null when there is no room.
template <typename Info>
BlockSource<Info> *SourceEntry(BlockSource<Info> (&table)[kEntries], ALuint sid, const BlockBuffer<Info> &buffer)
{
	BlockSource<Info> *entry = FindSource(table, sid, buffer.bid, [](BlockSource<Info> &e) { FreeScratch(e); });
	if (!entry || entry->refill > 0 || entry->scratch) {
		return entry;
	}
	StartSource(*entry, buffer);
	const uint64_t refill = RefillBytes(buffer.info, buffer.size);
	const uint64_t bytes = BlockSamples(&buffer.info, refill) * 2;
	if (refill == 0) {
		return entry;  // not one whole block: the stream is empty
	}
	entry->scratch = bytes <= 0x7FFFFFFF ? static_cast<ALshort *>(malloc(bytes)) : nullptr;
	if (!entry->scratch) {
		fprintf(stderr, "ADPCM: no room to decode %llu bytes for source %u\n", static_cast<unsigned long long>(bytes),
		        sid);
		FreeScratch(*entry);
		return nullptr;
	}
	entry->refill = static_cast<ALuint>(refill);
	return entry;
}

ALint ChannelsOf(ALenum format)
{
	return format == AL_FORMAT_MONO8 || format == AL_FORMAT_MONO16 ? 1 : 2;
}

// Hands the block coding's samples out in the mixer's format and rate.
template <typename Info>
ALint DeliverAs(BlockSource<Info> &entry, const BlockBuffer<Info> &buffer, ALshort *out, ALenum format, ALint rate,
                ALint samples)
{
	const ALint channels = buffer.info.wChannels;
	const ALuint from = buffer.info.dwSamplesPerSec;
	if (alutSameFormat(channels, from, format, rate) && entry.carry.held.empty()) {
		return Deliver(entry, buffer, out, static_cast<uint64_t>(samples));
	}
	return alutPullConverted(entry.carry, channels, from, format, rate, out, samples,
	                         [&](ALshort *block, uint64_t wanted) { return Deliver(entry, buffer, block, wanted); });
}

// The raw stream's next n samples, one channel whatever the format says.
ALint DecodeRaw(RawSource &source, const RawBuffer &buffer, ALshort *out, uint64_t samples)
{
	const uint64_t left = 2ull * buffer.size - source.position;
	const ALuint n = left < samples ? static_cast<ALuint>(left) : static_cast<ALuint>(samples);
	ac_adpcm_decoder(buffer.data, out, n, &source.state, source.position);
	if (left < samples) {
		// The whole tail is handed out; the next pull begins the stream again.
		source.position = 0;
		source.state = ADPCMState{};
		return static_cast<ALint>(n);
	}
	source.position += n;
	return static_cast<ALint>(n);
}

}  // namespace

ALint RAW_ADPCM_Callback(ALuint sid, ALuint bid, ALshort *out, ALenum format, ALint rate, ALint samples)
{
	if (!out || samples < 0) {
		return -1;
	}
	std::lock_guard<std::mutex> lock(tableMutex);
	RawBuffer *buffer = FindBuffer(rawBuffers, bid);
	if (!buffer) {
		return -1;
	}
	RawSource *source = FindSource(rawSources, sid, buffer->bid, FreeRawSource);
	if (!source) {
		return -1;
	}
	// The stream decodes as one channel; a rate of 0 was never given.
	const ALuint from = buffer->rate ? buffer->rate : static_cast<ALuint>(rate);
	if (alutSameFormat(1, from, format, rate) && source->carry.held.empty()) {
		return DecodeRaw(*source, *buffer, out, static_cast<uint64_t>(samples));
	}
	return alutPullConverted(source->carry, 1, from, format, rate, out, samples,
	                         [&](ALshort *block, uint64_t wanted) { return DecodeRaw(*source, *buffer, block, wanted); });
}

ALint IMA_ADPCM_Callback(ALuint sid, ALuint bid, ALshort *out, ALenum format, ALint rate, ALint samples)
{
	if (!out || samples < 0) {
		return -1;
	}
	std::lock_guard<std::mutex> lock(tableMutex);
	BlockBuffer<IMAADPCMInfo> *buffer = FindBuffer(imaBuffers, bid);
	BlockSource<IMAADPCMInfo> *source = buffer ? SourceEntry(imaSources, sid, *buffer) : nullptr;
	if (!source) {
		return -1;
	}
	return DeliverAs(*source, *buffer, out, format, rate, samples);
}

ALint MS_ADPCM_Callback(ALuint sid, ALuint bid, ALshort *out, ALenum format, ALint rate, ALint samples)
{
	if (!out || samples < 0) {
		return -1;
	}
	std::lock_guard<std::mutex> lock(tableMutex);
	BlockBuffer<MSADPCMInfo> *buffer = FindBuffer(msBuffers, bid);
	BlockSource<MSADPCMInfo> *source = buffer ? SourceEntry(msSources, sid, *buffer) : nullptr;
	if (!source) {
		return -1;
	}
	return DeliverAs(*source, *buffer, out, format, rate, samples);
}

ALboolean alutLoadRAW_ADPCMData_BREM(ALuint bid, const ALvoid *data, ALuint size, ALuint rate, ALenum format)
{
	// Positions count nibbles in 32 bits.
	if (!data || size > 0x7FFFFFFF || !LiveBuffer(bid)) {
		return AL_FALSE;
	}
	const Callbacks callbacks{RAW_ADPCM_Callback, RawSourceGone, RawBufferGone};
	return Enter(rawBuffers, bid, data, size, callbacks, [&](RawBuffer &e) {
		e.rate = rate;
		e.channels = static_cast<ALuint>(ChannelsOf(format));
		e.bits = _al_formatbits(format);
	});
}

ALboolean alutLoadIMA_ADPCMData_BREM(ALuint bid, const ALvoid *data, ALuint size, IMAADPCMInfo *info)
{
	const Callbacks callbacks{IMA_ADPCM_Callback, IMASourceGone, IMABufferGone};
	return data && _acCheckIMAADPCM(info) && LoadBlocks(imaBuffers, bid, data, size, *info, callbacks);
}

ALboolean alutLoadMS_ADPCMData_BREM(ALuint bid, const ALvoid *data, ALuint size, MSADPCMInfo *info)
{
	const Callbacks callbacks{MS_ADPCM_Callback, MSSourceGone, MSBufferGone};
	return data && _acCheckMSADPCM(info) && LoadBlocks(msBuffers, bid, data, size, *info, callbacks);
}

void alFiniADPCM(void)
{
	std::lock_guard<std::mutex> lock(tableMutex);
	for (int i = 0; i < kEntries; i++) {
		FreeRawSource(rawSources[i]);
		FreeScratch(imaSources[i]);
		FreeScratch(msSources[i]);
		FreeData(rawBuffers[i]);
		FreeData(imaBuffers[i]);
		FreeData(msBuffers[i]);
	}
}
