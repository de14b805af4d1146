/*
 * Implements the BREM entry points, from reverb settings and buffer attributes to the append ring
 * of streaming buffers. An append holds conversionMutex and the mix-buffer guard throughout: under
 * the buffer mutex it plans where the samples go and moves the write position, releases that mutex
 * to convert them, then takes it again, looks the buffer up anew and splits the result into the
 * channel arrays. Buffer and source errors are noted while a lock is held and recorded after its
 * release. Every append shares one conversion block, kept until alFiniBrem.
 */
#include "audio/extensions/al_ext_brem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/al_buffer.h"
#include "audio/al_error.h"
#include "audio/al_main.h"
#include "audio/al_mixer.h"
#include "audio/al_source.h"
#include "audio/alc/alc_context.h"
#include "audio/alc/alc_device.h"
#include "audio/arch/interface_sound.h"

namespace {

// The block the append functions convert the caller's samples in. Appends
// from two threads would share it, so it has a lock of its own, taken
// before any other lock of the library.
std::mutex conversionMutex;
ALubyte *conversionBlock;
// Bytes allocated in conversionBlock. It only grows between calls of alFiniBrem, so once a stream
// has reached its largest append no further allocation is needed here.
size_t conversionSize;

// Only the two mono formats give 1. Everything else counts as stereo, unknown values included, so
// callers can divide by the result.
ALint FormatChannels(ALenum format)
{
	return format == AL_FORMAT_MONO8 || format == AL_FORMAT_MONO16 ? 1 : 2;
}

ALint FormatBytes(ALenum format)
{
	return format == AL_FORMAT_MONO8 || format == AL_FORMAT_STEREO8 ? 1 : 2;
}

void RecordError(ALenum code)
{
	_alRecordError(_alcCCId, code);
}

// Sets a flag or value of a source under the current context's lock.
template <typename Change>
void ChangeSource(ALuint sid, Change change)
{
	// Read once, so that the lock and the unlock name the same context even if the current one
	// changes in between.
	const ALint cid = _alcCCId;
	_alcLockContext(cid);
	al_source_rec *src = _alGetSource(cid, sid);
	if (src) {
		change(src);
	}
	_alcUnlockContext(cid);
	if (!src) {
		RecordError(AL_INVALID_NAME);
	}
}

// Resizes up to six channel arrays to the given bytes and leaves buf->size to the caller, who
// raises it only on success. After a failure part way, the arrays already resized keep their new
// pointers and the old size still describes them.
ALboolean GrowChannels(al_buffer_rec *buf, ALuint bytes)
{
	const ALint channels = std::min(buf->num_channels, 6);
	for (ALint i = 0; i < channels; i++) {
		// A request for 0 bytes becomes 1, because realloc with size 0 may return null, which
		// would read as out of memory.
		void *grown = realloc(buf->channel_data[i], bytes ? bytes : 1);
		if (!grown) {
			return 0;
		}
		buf->channel_data[i] = static_cast<ALshort *>(grown);
	}
	return 1;
}

// Where an append writes: per-channel offset and bytes, and the samples it
// accepts.
struct AppendPlan {
	ALuint offset;
	ALuint bytes;
	ALsizei accepted;
	bool first;  // the buffer was empty: its size comes from the data
};

// Steps 1 to 4 of an append, under the buffer mutex: 0 when nothing is taken.
bool PlanAppend(al_buffer_rec *buf, ALenum format, ALsizei samples, ALsizei rate, ALenum toFormat, bool chosenFormat,
                AppendPlan *plan)
{
	// Counted per channel for a plain append, over all channels of the chosen format.
	const ALuint ch = chosenFormat ? static_cast<ALuint>(FormatChannels(toFormat)) : 1;
	const ALuint perChannel = static_cast<ALuint>(FormatChannels(toFormat));
	const ALint inBytes = samples * FormatBytes(format);
	const ALint converted = _al_PCMRatioify(static_cast<ALuint>(rate), buf->frequency, format, toFormat, inBytes);
	// R and ch share a unit: bytes per channel for a plain append, bytes over all channels for a
	// chosen format. If 1000 stereo samples convert to 2000 bytes, R is 1000 with ch 1, or 2000
	// with ch 2, and R / ch is 1000 either way.
	const ALuint R = static_cast<ALuint>(std::max(converted, 0)) / (chosenFormat ? 1 : perChannel);
	if (R == 0) {
		return false;  // not one whole sample once converted
	}

	ALuint room;
	// Free space without wrapping. With size 1000, read 200 and write 700 there are 300 bytes up
	// to the end; with read 700 and write 200 there are 500 up to the reader. Equal positions give
	// no room.
	if (buf->stream_read_pos > buf->size) {
		buf->stream_read_pos = 0;
		buf->stream_write_pos = 0;
		room = buf->size;
	} else if (buf->stream_write_pos > buf->stream_read_pos) {
		room = buf->size - buf->stream_write_pos;
	} else {
		room = buf->stream_read_pos - buf->stream_write_pos;
	}
	room *= ch;

	plan->accepted = samples;
	plan->first = false;
	const ALuint read = buf->stream_read_pos;
	const ALuint write = buf->stream_write_pos;
	// An append is split only when more than 0x7FFF bytes are free; with less room it must fit
	// whole or try the branches below. For 30000 samples with R 60000 and room 40000, n is 40000
	// and 20000 samples are accepted. The product is taken in 64 bits because it can pass 32.
	if (room > 0x7FFF || room >= R) {
		const ALuint n = std::min(room, R);
		plan->accepted = static_cast<ALsizei>(static_cast<int64_t>(samples) * n / R);
		plan->offset = write;
		plan->bytes = n / ch;
		buf->stream_write_pos += n / ch;
	} else if ((chosenFormat || buf->size > 0x40000) && read > 0x8000 / ch && write > read) {
		// Starts again at the front, in the space the reader has left. In a plain append with size
		// 300000, read 100000, write 290000 and R 20000, only 10000 bytes remain at the end, so
		// the data goes to offset 0 and the write position becomes 20000. Stopping at read keeps
		// unread data intact.
		const ALuint n = std::min(read * ch, R);
		plan->accepted = static_cast<ALsizei>(static_cast<int64_t>(samples) * n / R);
		plan->offset = 0;
		plan->bytes = n / ch;
		buf->stream_write_pos = n / ch;
		buf->flags |= ALB_STREAMING_WRAP;
	} else if (write > read && (!chosenFormat || buf->size <= 0x3FFFF)) {
		// Lengthens the ring instead of wrapping. This needs the writer ahead of the reader:
		// behind it, the bytes after the write position are still unread, and a longer array would
		// not free them.
		const ALuint grown = write + R / ch;
		if (!GrowChannels(buf, grown)) {
			return false;
		}
		buf->size = grown;
		plan->offset = write;
		plan->bytes = R / ch;
		buf->stream_write_pos += R / ch;
	} else if (buf->size != 0) {
		return false;  // the writer has caught up with the reader
	} else {
		// No size can be planned before the conversion, so bytes stays 0 and AppendData sizes the
		// arrays from the converted length.
		plan->offset = 0;
		plan->bytes = 0;
		plan->first = true;
	}
	if (FormatChannels(format) == 2) {
		plan->accepted &= ~1;
	}
	return plan->accepted > 0;
}

// Returns how many of the caller's samples were taken, counted in the source format over all
// channels, so the caller can offer the rest again. It is 0 on an error or when the ring has no
// room.
ALsizei AppendData(ALuint bid, ALenum format, const ALvoid *data, ALsizei samples, ALsizei rate,
                   ALenum internalFormat, bool chosenFormat)
{
	if (samples <= 0 || !data || rate <= 0) {
		return 0;
	}
	std::lock_guard<std::mutex> conversion(conversionMutex);
	// The ring's arrays may grow or be written while a pass reads them.
	alMixBufGuard mixing;
	if (FormatChannels(format) == 2) {
		samples &= ~1;
	}

	ALenum error = AL_NO_ERROR;
	AppendPlan plan{};
	ALenum toFormat = 0;
	ALuint toFreq = 0;
	bool planned = false;
	_alLockBuffer();
	al_buffer_rec *buf = _alGetBuffer(bid);
	if (!buf) {
		error = AL_INVALID_NAME;
	} else if (!(buf->flags & ALB_STREAMING)) {
		error = AL_ILLEGAL_COMMAND;
	} else {
		if (chosenFormat) {
			// Stored before planning, since both the plan and the conversion read the target
			// format back from the buffer.
			buf->format = static_cast<ALushort>(internalFormat);
		}
		toFormat = buf->format;
		toFreq = buf->frequency;
		planned = PlanAppend(buf, format, samples, rate, toFormat, chosenFormat, &plan);
	}
	_alUnlockBuffer();
	if (error != AL_NO_ERROR) {
		RecordError(error);
		return 0;
	}
	if (!planned) {
		return 0;
	}

	const size_t inBytes = static_cast<size_t>(plan.accepted) * FormatBytes(format);
	if (conversionSize < inBytes) {
		void *grown = realloc(conversionBlock, inBytes);
		if (!grown) {
			return 0;
		}
		conversionBlock = static_cast<ALubyte *>(grown);
		conversionSize = inBytes;
	}
	memcpy(conversionBlock, data, inBytes);
	ALsizei converted = 0;
	void *block = _alBufferCanonizeData(format, conversionBlock, static_cast<ALsizei>(inBytes), rate, toFormat,
	                                    static_cast<ALsizei>(toFreq), &converted, 1);
	if (!block) {
		RecordError(AL_OUT_OF_MEMORY);
		return 0;
	}
	const ALint sc = FormatChannels(toFormat);
	ALuint length = static_cast<ALuint>(converted) / static_cast<ALuint>(sc);

	ALsizei result = 0;
	_alLockBuffer();
	// The buffer may have been deleted or resized while its mutex was free, so the earlier pointer
	// cannot be reused.
	buf = _alGetBuffer(bid);
	const ALint channels = buf ? std::min(buf->num_channels, 6) : 0;
	if (buf && !plan.first && buf->size != 0) {
		// Rounding in the conversion can give more than the room chosen
		// before it: the split never passes that room or the ring's end.
		length = std::min(length, plan.bytes);
		// AL_SIZE can shrink the ring between plan and copy. The test also keeps the unsigned
		// subtraction from wrapping.
		if (plan.offset < buf->size) {
			length = std::min(length, buf->size - plan.offset);
			_alMonoifyOffset(buf->channel_data, plan.offset, static_cast<const ALshort *>(block), length & ~1u,
			                 channels, sc);
		}
		result = plan.accepted;
	} else if (buf && buf->size == 0 && GrowChannels(buf, length)) {
		// The first data defines the ring: size and write position both become its length, with
		// the reader still behind it.
		buf->size = length;
		_alMonoifyOffset(buf->channel_data, 0, static_cast<const ALshort *>(block), length & ~1u, channels, sc);
		buf->stream_write_pos = length;
		result = samples;
	}
	_alUnlockBuffer();
	// The conversion may hand back the shared block itself, which must survive for the next
	// append; only a separate result is freed.
	if (block != conversionBlock) {
		free(block);
	}
	return result;
}

}  // namespace

void alInitBrem(void) {}

void alFiniBrem(void)
{
	std::lock_guard<std::mutex> conversion(conversionMutex);
	free(conversionBlock);
	// Pointer and size are cleared together, so a later append allocates afresh instead of
	// trusting a stale size.
	conversionBlock = nullptr;
	conversionSize = 0;
}

ALfloat alcGetAudioChannel_BREM(ALuint channel)
{
	const ALint cid = _alcCCId;
	al_context_rec *cc = _alcGetContext(cid);
	if (!cc) {
		return 0.0f;
	}
	_alcLockContext(cid);
	ALfloat level = cc->write_device ? get_audiochannel(cc->write_device->handle, channel) : 0.0f;
	_alcUnlockContext(cid);
	return level;
}

void alcSetAudioChannel_BREM(ALuint channel, ALfloat level)
{
	const ALint cid = _alcCCId;
	al_context_rec *cc = _alcGetContext(cid);
	if (!cc) {
		return;
	}
	_alcLockContext(cid);
	if (cc->write_device) {
		set_audiochannel(cc->write_device->handle, channel, level);
	}
	_alcUnlockContext(cid);
}

void alReverbScale_BREM(ALuint sid, ALfloat scale)
{
	if (!_alCheckRangef(scale, 0.0f, 1.0f)) {
		RecordError(AL_INVALID_VALUE);
		return;
	}
	ChangeSource(sid, [scale](al_source_rec *src) {
		src->reverb_scale = scale;
		src->flags |= 0x01;
	});
}

void alReverbDelay_BREM(ALuint sid, ALfloat seconds)
{
	if (!_alCheckRangef(seconds, 0.0f, 2.0f)) {
		RecordError(AL_INVALID_VALUE);
		return;
	}
	// The delay is kept in samples over all output channels. With canon_speed 44100 and a stereo
	// canon_format, 0.5 seconds gives 22050, doubled to 44100; the cast then drops any fraction.
	float samples = static_cast<float>(canon_speed) * seconds;
	if (FormatChannels(canon_format) == 2) {
		samples *= 2;
	}
	const ALint delay = static_cast<ALint>(samples);
	ChangeSource(sid, [delay](al_source_rec *src) {
		src->reverb_delay = delay;
		src->flags |= 0x01;
	});
}

void alBombOnError_BREM(void)
{
	_alShouldBombOnError_BREM = 1;
}

// Changes the buffer's record only: the samples are neither converted nor reallocated, so the new
// values have to describe what the arrays already hold.
void alBufferi_BREM(ALuint bid, ALenum param, ALint value)
{
	ALenum error = AL_NO_ERROR;
	_alLockBuffer();
	al_buffer_rec *buf = _alGetBuffer(bid);
	if (!buf) {
		error = AL_INVALID_NAME;
	} else {
		// The format is one value for width and channels, so each half is read first and kept
		// while the other changes: AL_BITS 16 turns MONO8 into MONO16, and AL_CHANNELS 2 then
		// gives STEREO16.
		const bool stereo = FormatChannels(buf->format) == 2;
		const bool eight = FormatBytes(buf->format) == 1;
		switch (param) {
		case AL_FREQUENCY:
			buf->frequency = static_cast<ALuint>(value);
			break;
		case AL_BITS:
			if (value == 8) {
				buf->format = stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
			} else if (value == 16) {
				buf->format = stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
			}
			break;
		case AL_CHANNELS:
			if (value == 1) {
				buf->format = eight ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
			} else if (value == 2) {
				buf->format = eight ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
			}
			break;
		case AL_SIZE:
			buf->size = static_cast<ALuint>(value);
			break;
		default:
			error = AL_ILLEGAL_ENUM;
			break;
		}
	}
	_alUnlockBuffer();
	if (error != AL_NO_ERROR) {
		RecordError(error);
	}
}

void alBufferDataWithCallback_BREM(ALuint bid, ALdataCallback_BREM callback)
{
	_alBufferDataWithCallback_BREM(bid, callback, nullptr, nullptr);
}

void alBufferWriteData_BREM(ALuint bid, ALenum format, const ALvoid *data, ALsizei size, ALsizei rate,
                            ALenum internalFormat)
{
	// Taken before the buffer mutex, the same order as in AppendData; reversing it in one place
	// could deadlock the two.
	alMixBufGuard mixing;
	_alLockBuffer();
	al_buffer_rec *buf = _alGetBuffer(bid);
	const ALuint toFreq = buf ? buf->frequency : 0;
	_alUnlockBuffer();
	if (!buf) {
		RecordError(AL_INVALID_NAME);
		return;
	}
	ALsizei converted = 0;
	void *block = _alBufferCanonizeData(format, data, size, rate, internalFormat, static_cast<ALsizei>(toFreq),
	                                    &converted, 0);
	if (!block) {
		return;
	}
	const ALenum error = _alBufferStoreCanonical(bid, block, converted, internalFormat, 1);
	free(block);
	if (error != AL_NO_ERROR) {
		RecordError(error);
	}
}

void alGenStreamingBuffers_BREM(ALsizei n, ALuint *bids)
{
	if (n == 0) {
		return;
	}
	if (n < 0) {
		RecordError(AL_INVALID_VALUE);
		return;
	}
	alGenBuffers(n, bids);
	_alLockBuffer();
	for (ALsizei i = 0; i < n; i++) {
		al_buffer_rec *buf = _alGetBuffer(bids[i]);
		if (!buf) {
			break;
		}
		// AppendData refuses a buffer without this flag with AL_ILLEGAL_COMMAND.
		buf->flags |= ALB_STREAMING;
	}
	_alUnlockBuffer();
}

ALsizei alBufferAppendData_BREM(ALuint bid, ALenum format, const ALvoid *data, ALsizei samples, ALsizei rate)
{
	// The format 0 is not read, because the last argument keeps the buffer's own format.
	return AppendData(bid, format, data, samples, rate, 0, false);
}

ALsizei alBufferAppendWriteData_BREM(ALuint bid, ALenum format, const ALvoid *data, ALsizei samples, ALsizei rate,
                                     ALenum internalFormat)
{
	return AppendData(bid, format, data, samples, rate, internalFormat, true);
}

ALsizei alBufferAppendData(ALuint bid, ALenum format, const ALvoid *data, ALsizei samples, ALsizei freq)
{
	return alBufferAppendData_BREM(bid, format, data, samples, freq);
}
