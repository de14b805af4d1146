/*
 * Walks the chunks of a WAVE image held in memory and hands out its samples, either as a pointer
 * into the caller's bytes or as a new block. The loaders find "fmt " with FindFormat, read the
 * fields its format tag calls for, and let FindSamples search on from the end of that chunk.
 * ReadChunk does the bounds check for these walks and for RiffOffset, so the data of a chunk it
 * reports as Ok lies inside the image. ADPCM block fields must pass the _acCheck functions before
 * anything is decoded with them. acLoadWAV is a layer over ac_wave_to_pcm, and no state is kept
 * between calls.
 */
#include "audio/audioconvert/ac_wave.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/al_main.h"
#include "audio/audioconvert/audioconvert.h"

namespace {

// The first letter goes into the low byte, as in a little-endian 32-bit read: "RIFF" becomes
// 0x46464952. The casts through ALubyte keep a negative char from spreading its sign over the
// other bytes.
constexpr ALuint Tag(const char (&name)[5])
{
	return static_cast<ALuint>(static_cast<ALubyte>(name[0])) | static_cast<ALuint>(static_cast<ALubyte>(name[1])) << 8 |
	       static_cast<ALuint>(static_cast<ALubyte>(name[2])) << 16 |
	       static_cast<ALuint>(static_cast<ALubyte>(name[3])) << 24;
}

constexpr ALuint kRIFF = Tag("RIFF");
constexpr ALuint kWAVE = Tag("WAVE");
constexpr ALuint kFmt = Tag("fmt ");
constexpr ALuint kData = Tag("data");
constexpr ALuint kLIST = Tag("LIST");
constexpr ALuint kFact = Tag("fact");
// The "RIFF" tag, the 32-bit size and the "WAVE" tag take 4 bytes apiece, so the first chunk
// header is at 12.
constexpr ALuint kFirstChunk = 12;
// Decoded images are handed on in int-sized lengths.
constexpr uint64_t kMaxDecoded = 0x7FFFFFFF;

// Which of the parsers walks: each prints its own texts.
enum class Walker { Pcm, Guess, Adpcm, Quiet };

struct Image {
	const ALubyte *bytes;
	ALuint size;
};

// One chunk, its data inside the image.
struct Chunk {
	ALuint magic;
	ALint length;
	ALuint offset;  // of its data
};

// End leaves the caller's Chunk unwritten. Negative and PastEnd come with it filled in, so
// messages may quote its magic and length.
enum class Read { Ok, End, Negative, PastEnd };

// The chunk whose header starts at offset. The walk steps 8 + length from
// one chunk to the next, with no pad byte after odd lengths.
Read ReadChunk(const Image &image, uint64_t offset, Chunk *out)
{
	// The sum is made in 64 bits, so an offset near the top of 32 bits cannot wrap to a small one.
	// Passing this test also makes the narrowing casts below lossless.
	if (offset + 8 > image.size) {
		return Read::End;
	}
	alWaveChunk raw;
	_alReadChunk(image.bytes, static_cast<ALuint>(offset), &raw);
	out->magic = raw.magic;
	out->length = static_cast<ALint>(raw.length);
	out->offset = static_cast<ALuint>(offset + 8);
	// Lengths of 0x80000000 and up turn negative in the signed field and are refused before they
	// enter any offset sum.
	if (out->length < 0) {
		return Read::Negative;
	}
	// Data may end exactly at the image's end: with 100 bytes and a header at 36, the data starts
	// at 44, so a length of 56 is Ok and 57 is PastEnd.
	if (out->offset + static_cast<uint64_t>(out->length) > image.size) {
		return Read::PastEnd;
	}
	return Read::Ok;
}

void PrintCut(const Image &image, uint64_t offset)
{
	fprintf(stderr, "chunk header at %llu passes the end of %u bytes\n", static_cast<unsigned long long>(offset),
	        image.size);
}

void PrintPastEnd(const Image &image, const Chunk &chunk)
{
	fprintf(stderr, "chunk 0x%x of %d bytes at %u passes the end of %u bytes\n", chunk.magic, chunk.length,
	        chunk.offset - 8, image.size);
}

// The "fmt " chunk that must come first, "RIFF" and "WAVE" chunks aside.
bool FindFormat(const Image &image, Walker walker, Chunk *fmt)
{
	uint64_t offset = kFirstChunk;
	for (;;) {
		const Read read = ReadChunk(image, offset, fmt);
		if (read == Read::End) {
			if (walker != Walker::Quiet) {
				PrintCut(image, offset);
			}
			return false;
		}
		if (read == Read::Negative) {
			if (walker == Walker::Pcm) {
				fprintf(stderr, "ouch length|offset [%ld|%d]\n", static_cast<long>(fmt->length),
				        static_cast<int>(offset));
			} else if (walker == Walker::Guess) {
				fprintf(stderr, "ouch length|offset[%ld|%d]\n", static_cast<long>(fmt->length),
				        static_cast<int>(offset));
			}
			return false;
		}
		// Such a chunk is stepped over by its length, so it must lie wholly inside the image, or
		// the next header would be looked for outside it.
		if (fmt->magic == kWAVE || fmt->magic == kRIFF) {
			if (read == Read::PastEnd) {
				if (walker != Walker::Quiet) {
					PrintPastEnd(image, *fmt);
				}
				return false;
			}
			offset = fmt->offset + static_cast<uint64_t>(fmt->length);
			continue;
		}
		// The tag is tested before PastEnd, so a wrong chunk that also overruns gets the message
		// about its tag.
		if (fmt->magic != kFmt) {
			if (walker == Walker::Pcm) {
				fprintf(stderr, "ouch II magic|FMT [0x%x|0x%x]\n", fmt->magic, kFmt);
			} else if (walker == Walker::Guess) {
				fprintf(stderr, "ouch II magic|FMT[0x%x|0x%x]\n", fmt->magic, kFmt);
			} else if (walker == Walker::Adpcm) {
				fputs("returning NULL\n", stderr);
			}
			return false;
		}
		if (read == Read::PastEnd) {
			if (walker != Walker::Quiet) {
				PrintPastEnd(image, *fmt);
			}
			return false;
		}
		return true;
	}
}

// The first chunk after fmt whose tag is not skipped (Guess) or that is
// "data" (the others).
bool FindSamples(const Image &image, const Chunk &fmt, Walker walker, Chunk *data)
{
	uint64_t offset = fmt.offset + static_cast<uint64_t>(fmt.length);
	for (;;) {
		const Read read = ReadChunk(image, offset, data);
		if (read == Read::End) {
			fprintf(stderr, "no sample data before the end of %u bytes\n", image.size);
			return false;
		}
		if (read == Read::Negative) {
			fprintf(stderr, "ouch III length|offset|magic\t[%ld|%d|0x%x]\n", static_cast<long>(data->length),
			        static_cast<int>(offset), data->magic);
			return false;
		}
		// Guess takes whatever chunk is not on its list as samples, even if its tag is not "data".
		// The other walkers pass over everything up to "data".
		const bool skipped = walker == Walker::Guess ? data->magic == kFmt || data->magic == kWAVE ||
		                                                   data->magic == kRIFF || data->magic == kLIST ||
		                                                   data->magic == kFact
		                                             : data->magic != kData;
		// An overrun ends the search even for a chunk that would be skipped, since no further
		// header can follow it inside the image.
		if (read == Read::PastEnd) {
			PrintPastEnd(image, *data);
			return false;
		}
		if (!skipped) {
			return true;
		}
		offset = data->offset + static_cast<uint64_t>(data->length);
	}
}

ALushort U16(const ALubyte *p)
{
	return static_cast<ALushort>(p[0] | (p[1] << 8));
}

struct Format {
	ALushort tag;
	ALushort channels;
	ALuint rate;
};

// The fields every coding has: false when the chunk is too short for them.
bool ReadFormat(const Image &image, const Chunk &fmt, ALint need, Format *out)
{
	// Callers pass 16, which covers the fields read here and also the sample width at offset 14
	// that PcmWidth reads later without a check of its own.
	if (fmt.length < need) {
		fprintf(stderr, "fmt chunk of %d bytes is too short: %d needed\n", fmt.length, need);
		return false;
	}
	const ALubyte *p = image.bytes + fmt.offset;
	out->tag = U16(p);
	out->channels = U16(p + 2);
	cp32le(p + 4, &out->rate);
	return true;
}

// The MS ADPCM state of the fmt chunk, with as many pairs as it says (at
// most seven).
bool ReadMSInfo(const Image &image, const Chunk &fmt, MSADPCMInfo *info)
{
	// The fixed fields end at byte 22, just after wNumCoef. The coefficient pairs follow at 4
	// bytes each, so seven pairs need 22 + 28 = 50 bytes.
	if (fmt.length < 22) {
		fprintf(stderr, "fmt chunk of %d bytes is too short: %d needed\n", fmt.length, 22);
		return false;
	}
	// Clearing first leaves the pairs that the chunk does not supply, and the decoder's channel
	// state, at zero.
	memset(info, 0, sizeof(*info));
	const ALubyte *p = image.bytes + fmt.offset;
	p = cp16le(p, &info->wFormatTag);
	p = cp16le(p, &info->wChannels);
	p = cp32le(p, &info->dwSamplesPerSec);
	p = cp32le(p, &info->dwAvgBytesPerSec);
	p = cp16le(p, &info->wBlockAlign);
	p = cp16le(p, &info->wBitsPerSample);
	// Steps over the 16-bit word at offset 16, which has no field in MSADPCMInfo.
	p += 2;
	p = cp16le(p, &info->wSamplesPerBlock);
	p = cp16le(p, &info->wNumCoef);
	// The cap keeps the loop inside aCoeff. wNumCoef itself keeps the number from the chunk, so
	// that callers can compare it with seven.
	const int pairs = info->wNumCoef < MS_ADPCM_MAX_COEFFS ? info->wNumCoef : MS_ADPCM_MAX_COEFFS;
	if (fmt.length < 22 + 4 * pairs) {
		fprintf(stderr, "fmt chunk of %d bytes is too short: %d needed\n", fmt.length, 22 + 4 * pairs);
		return false;
	}
	for (int i = 0; i < pairs; i++, p += 4) {
		info->aCoeff[i][0] = static_cast<ALshort>(U16(p));
		info->aCoeff[i][1] = static_cast<ALshort>(U16(p + 2));
	}
	return true;
}

bool ReadIMAInfo(const Image &image, const Chunk &fmt, IMAADPCMInfo *info)
{
	// InitIMA_ADPCM is given a bare pointer and no length, so the chunk's size has to be tested
	// before the call.
	if (fmt.length < 20) {
		fprintf(stderr, "fmt chunk of %d bytes is too short: %d needed\n", fmt.length, 20);
		return false;
	}
	InitIMA_ADPCM(info, image.bytes + fmt.offset);
	return true;
}

void *CopyPcm(const Image &image, const Chunk &data, ALuint *size)
{
	// An empty data chunk still gets a block of one byte, so that null means failure alone while
	// *size is 0.
	void *copy = malloc(data.length ? static_cast<size_t>(data.length) : 1);
	if (!copy) {
		return nullptr;
	}
	memcpy(copy, image.bytes + data.offset, static_cast<size_t>(data.length));
	*size = static_cast<ALuint>(data.length);
	return copy;
}

void *DecodeMS(const Image &image, const Chunk &fmt, ALuint *size)
{
	MSADPCMInfo info;
	if (!ReadMSInfo(image, fmt, &info)) {
		return nullptr;
	}
	// Decoding insists on exactly seven pairs, whereas ac_getWAVEadpcm_info only prints a message
	// for other counts.
	if (info.wNumCoef != MS_ADPCM_MAX_COEFFS) {
		fputs("Unknown set of MS_ADPCM coefficients\n", stderr);
		return nullptr;
	}
	Chunk data;
	if (!_acCheckMSADPCM(&info) || !FindSamples(image, fmt, Walker::Pcm, &data)) {
		return nullptr;
	}
	// The count covers all channels at 2 bytes a sample and stays in 64 bits until it has passed
	// the limit. Zero, as for data that holds no whole block, is a failure here.
	const uint64_t bytes = _acMSADPCMSamples(&info, static_cast<ALuint>(data.length)) * 2;
	if (bytes == 0 || bytes > kMaxDecoded) {
		fprintf(stderr, "MS_ADPCM: %d bytes decode to %llu bytes\n", data.length,
		        static_cast<unsigned long long>(bytes));
		return nullptr;
	}
	ALshort *decoded = static_cast<ALshort *>(malloc(bytes));
	if (!decoded) {
		return nullptr;
	}
	if (msadpcm_decode(image.bytes + data.offset, decoded, static_cast<ALuint>(data.length), &info, 0) < 0) {
		free(decoded);
		return nullptr;
	}
	*size = static_cast<ALuint>(bytes);
	return decoded;
}

void *DecodeIMA(const Image &image, const Chunk &fmt, ALuint *size)
{
	IMAADPCMInfo info;
	Chunk data;
	// The order matters: info has to be filled before it is checked, and data is set only once
	// FindSamples has succeeded.
	if (!ReadIMAInfo(image, fmt, &info) || !_acCheckIMAADPCM(&info) ||
	    !FindSamples(image, fmt, Walker::Pcm, &data)) {
		return nullptr;
	}
	ALubyte *block = const_cast<ALubyte *>(image.bytes + data.offset);  // only read: decoding gives a new block
	ALuint length = static_cast<ALuint>(data.length);
	// On failure block still points into the caller's image, so it must not be freed. On success
	// it is the new block and length its size in bytes.
	if (IMA_ADPCM_decode_FULL(&info, &block, &length) < 0) {
		return nullptr;
	}
	*size = length;
	return block;
}

// The "fmt " chunk, with the channels and rate given out at once.
bool OpenFormat(const Image &image, Walker walker, Chunk *fmt, Format *format, ALushort *chan, ALushort *freq)
{
	// *chan and *freq are written before the format tag is judged, so callers may find them
	// changed even when the load then returns null.
	if (!FindFormat(image, walker, fmt) || !ReadFormat(image, *fmt, 16, format)) {
		return false;
	}
	*chan = format->channels;
	*freq = static_cast<ALushort>(format->rate);
	return true;
}

// The sample format of PCM data; an unknown width leaves it as it was.
void PcmWidth(const Image &image, const Chunk &fmt, ALushort *out)
{
	// Relies on ReadFormat having accepted at least 16 bytes, which puts both bytes of this field
	// inside the chunk.
	const ALushort bits = U16(image.bytes + fmt.offset + 14);
	if (bits == 8) {
		*out = AUDIO_U8;
	} else if (bits == 16) {
		*out = AUDIO_S16LSB;
	} else {
		fprintf(stderr, "Unknown bits %d\n", bits);
	}
}

bool HasImage(const void *data, const ALuint *size)
{
	return data != nullptr && size != nullptr;
}

}  // namespace

ALboolean ac_is_wave(const void *data, ALuint datasize)
{
	if (!data || datasize < 12) {
		return AL_FALSE;
	}
	const ALubyte *p = static_cast<const ALubyte *>(data);
	return memcmp(p, "RIFF", 4) == 0 && memcmp(p + 8, "WAVE", 4) == 0;
}

// Adds the test for the "RIFF" and "WAVE" tags, which ac_guess_wave_info leaves out because its
// walk starts at offset 12.
void *ac_guess_info(const void *data, ALuint datasize, ALuint *size, ALushort *fmt, ALushort *chan,
                    ALushort *freq)
{
	if (!ac_is_wave(data, datasize)) {
		return nullptr;
	}
	return ac_guess_wave_info(data, datasize, size, fmt, chan, freq);
}

void *ac_guess_wave_info(const void *data, ALuint datasize, ALuint *size, ALushort *fmt, ALushort *chan,
                         ALushort *freq)
{
	if (!HasImage(data, size) || !fmt || !chan || !freq) {
		return nullptr;
	}
	const Image image{static_cast<const ALubyte *>(data), datasize};
	Chunk fmtChunk;
	Format format;
	if (!OpenFormat(image, Walker::Guess, &fmtChunk, &format, chan, freq) || format.tag != WAVE_FORMAT_PCM) {
		return nullptr;
	}
	PcmWidth(image, fmtChunk, fmt);
	Chunk samples;
	if (!FindSamples(image, fmtChunk, Walker::Guess, &samples)) {
		return nullptr;
	}
	*size = static_cast<ALuint>(samples.length);
	// The result points into the caller's image: it must not be freed and lasts only as long as
	// those bytes do.
	return const_cast<ALubyte *>(image.bytes + samples.offset);
}

void *ac_wave_to_pcm(const void *data, ALuint datasize, ALuint *size, ALushort *fmt, ALushort *chan,
                     ALushort *freq)
{
	if (!HasImage(data, size) || !fmt || !chan || !freq) {
		return nullptr;
	}
	const Image image{static_cast<const ALubyte *>(data), datasize};
	Chunk fmtChunk;
	Format format;
	if (!OpenFormat(image, Walker::Pcm, &fmtChunk, &format, chan, freq)) {
		return nullptr;
	}
	// Whichever case succeeds, the samples come back in a block of their own that the caller owns.
	// The ADPCM cases set the format word before decoding, so it may be written even when null is
	// returned.
	switch (format.tag) {
	case WAVE_FORMAT_PCM: {
		PcmWidth(image, fmtChunk, fmt);
		Chunk samples;
		if (!FindSamples(image, fmtChunk, Walker::Pcm, &samples)) {
			return nullptr;
		}
		return CopyPcm(image, samples, size);
	}
	case WAVE_FORMAT_MS_ADPCM:
		*fmt = AUDIO_S16LSB;
		return DecodeMS(image, fmtChunk, size);
	case WAVE_FORMAT_IMA_ADPCM:
		*fmt = AUDIO_S16LSB;
		return DecodeIMA(image, fmtChunk, size);
	default:
		fprintf(stderr, "Unknown WAVE format tag 0x%x\n", format.tag);
		return nullptr;
	}
}

// Works on local copies of the format and byte count, so *fmt, *size and *udata are written only
// on success. *chan and *freq go straight to ac_wave_to_pcm and may change on failure too.
void *acLoadWAV(const void *data, ALuint datasize, ALuint *size, void **udata, ALushort *fmt, ALushort *chan,
                ALushort *freq)
{
	if (!HasImage(data, size) || !udata || !fmt || !chan || !freq) {
		return nullptr;
	}
	ALushort format = 0;  // an unknown PCM width leaves it unset
	ALuint bytes = 0;
	ALubyte *pcm = static_cast<ALubyte *>(ac_wave_to_pcm(data, datasize, &bytes, &format, chan, freq));
	if (!pcm) {
		return nullptr;
	}
	// A format still at 0 comes here too. acBuildAudioCVT refuses its width of 0, so the load ends
	// in the null return below.
	if (format != AUDIO_U8 && format != AUDIO_S8 && format != AUDIO_S16LSB) {
		acAudioCVT cvt;
		const int planned = acBuildAudioCVT(&cvt, format, static_cast<ALubyte>(*chan), *freq, AUDIO_S16LSB,
		                                    static_cast<ALubyte>(*chan), *freq);
		// The steps work in place, so the block must first grow to the planned multiple: 1000
		// bytes with a multiple of 4 need 4000.
		const uint64_t room = static_cast<uint64_t>(bytes) * (planned >= 0 ? cvt.lengthMultiple : 1);
		// realloc runs only for an accepted plan and a size within the limit. If it fails, pcm is
		// still valid and is freed below.
		ALubyte *grown = planned >= 0 && room <= kMaxDecoded ? static_cast<ALubyte *>(realloc(pcm, room ? room : 1))
		                                                     : nullptr;
		if (!grown) {
			fprintf(stderr, "[%s:%d] Couldn't build audio convertion data structure.", "../audioconvert/ac_misc",
			        173);
			free(pcm);
			return nullptr;
		}
		pcm = grown;
		cvt.buffer = pcm;
		cvt.length = static_cast<int32_t>(bytes);
		if (acConvertAudio(&cvt) < 0) {
			free(pcm);
			return nullptr;
		}
		bytes = static_cast<ALuint>(cvt.convertedLength);
		format = AUDIO_S16LSB;
	}
	*fmt = format;
	*size = bytes;
	*udata = pcm;
	return pcm;
}

// The caller must pass a spec large enough for either struct unless it already knows the tag: 64
// bytes for MS, 36 for IMA. It may have been filled even when null is returned, because the
// samples are looked for last.
void *ac_getWAVEadpcm_info(const void *data, ALuint datasize, ALuint *size, void *spec)
{
	if (!HasImage(data, size) || !spec) {
		return nullptr;
	}
	const Image image{static_cast<const ALubyte *>(data), datasize};
	Chunk fmtChunk;
	Format format;
	if (!FindFormat(image, Walker::Adpcm, &fmtChunk) || !ReadFormat(image, fmtChunk, 16, &format)) {
		return nullptr;
	}
	if (format.tag == WAVE_FORMAT_MS_ADPCM) {
		MSADPCMInfo *info = static_cast<MSADPCMInfo *>(spec);
		if (!ReadMSInfo(image, fmtChunk, info)) {
			return nullptr;
		}
		if (info->wNumCoef != MS_ADPCM_MAX_COEFFS) {
			fputs("wNumCoeff != 7\n", stderr);
		}
		if (!_acCheckMSADPCM(info)) {
			return nullptr;
		}
	} else if (format.tag == WAVE_FORMAT_IMA_ADPCM) {
		IMAADPCMInfo *info = static_cast<IMAADPCMInfo *>(spec);
		if (!ReadIMAInfo(image, fmtChunk, info) || !_acCheckIMAADPCM(info)) {
			return nullptr;
		}
	} else {
		fputs("returning NULL\n", stderr);
		return nullptr;
	}
	Chunk samples;
	if (!FindSamples(image, fmtChunk, Walker::Adpcm, &samples)) {
		return nullptr;
	}
	*size = static_cast<ALuint>(samples.length);
	return const_cast<ALubyte *>(image.bytes + samples.offset);
}

// Gives -1 when there is no tag to read. A real tag lies between 0 and 65535, so the comparisons
// in the callers cannot mistake one for the other.
static ALint FirstFormatTag(const void *data, ALuint datasize)
{
	if (!data) {
		return -1;
	}
	const ALint offset = RiffOffset(data, datasize, kFmt);
	if (offset < 0) {
		return -1;
	}
	const Image image{static_cast<const ALubyte *>(data), datasize};
	// RiffOffset returns where the data starts, so the chunk's length is in the 4 bytes just
	// before it. At least 2 bytes of data are needed to hold the tag.
	const ALint length = static_cast<ALint>(image.bytes[offset - 4] | image.bytes[offset - 3] << 8 |
	                                        image.bytes[offset - 2] << 16 |
	                                        static_cast<ALuint>(image.bytes[offset - 1]) << 24);
	return length >= 2 ? U16(image.bytes + offset) : -1;
}

ALint ac_isWAVE_IMA_adpcm(const void *data, ALuint datasize)
{
	return FirstFormatTag(data, datasize) == WAVE_FORMAT_IMA_ADPCM ? 0 : -1;
}

ALint ac_isWAVE_MS_adpcm(const void *data, ALuint datasize)
{
	return FirstFormatTag(data, datasize) == WAVE_FORMAT_MS_ADPCM ? 0 : -1;
}

// Unlike FindFormat, the search behind this steps over any whole chunks ahead of "fmt ". An image
// with another chunk first can thus give 0 here and still be refused by ac_wave_to_pcm.
ALint ac_isWAVE_ANY_adpcm(const void *data, ALuint datasize)
{
	const ALint tag = FirstFormatTag(data, datasize);
	return tag == WAVE_FORMAT_IMA_ADPCM || tag == WAVE_FORMAT_MS_ADPCM ? 0 : -1;
}

ALint RiffOffset(const void *data, ALuint datasize, ALuint tag)
{
	if (!data) {
		return -1;
	}
	const Image image{static_cast<const ALubyte *>(data), datasize};
	uint64_t offset = kFirstChunk;
	Chunk chunk;
	// The walk stops at the first header that is cut off or whose data overruns, so a tag beyond a
	// damaged chunk is not found.
	while (ReadChunk(image, offset, &chunk) == Read::Ok) {
		if (chunk.magic == tag) {
			return static_cast<ALint>(chunk.offset);
		}
		offset = chunk.offset + static_cast<uint64_t>(chunk.length);
	}
	return -1;
}
