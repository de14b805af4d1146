// Loading sounds: WAV files parsed and resampled to the output rate, MP3
// files kept as raw bytes for the audio library's decoder.
#include "sound/snd_local.h"

#include <climits>

#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"

// Rates a sound may have: 0 would divide by zero, and very low rates would
// make one input sample tens of thousands of output samples.
#define MIN_WAV_RATE 1000
#define MAX_WAV_RATE 192000

// The chunk walker. WAV files come from downloaded packs, so every position
// is an offset into the image and every read is checked against its end.
static const byte *iff_image;
static long long iff_end;     // length of the image
static long long iff_area;    // start of the area searched
static long long last_chunk;  // where the next chunk begins
static long long data_p;      // read position; -1 when nothing was found
static bool iff_short;        // a read ran past the end of the image

static bool IffHas(long long count)
{
	return data_p >= 0 && data_p + count <= iff_end;
}

static short GetLittleShort(void)
{
	if (!IffHas(2)) {
		iff_short = true;
		data_p = iff_end;  // every later read is short too
		return 0;
	}
	const short val = (short)(iff_image[data_p] | (iff_image[data_p + 1] << 8));
	data_p += 2;
	return val;
}

static int GetLittleLong(void)
{
	if (!IffHas(4)) {
		iff_short = true;
		data_p = iff_end;
		return 0;
	}
	const byte *p = iff_image + data_p;
	const int val = (int)((unsigned)p[0] | ((unsigned)p[1] << 8) | ((unsigned)p[2] << 16) | ((unsigned)p[3] << 24));
	data_p += 4;
	return val;
}

static void FindNextChunk(const char *name)
{
	while (last_chunk < iff_end) {
		data_p = last_chunk + 4;
		const int len = GetLittleLong();
		if (iff_short || len < 0) {
			break;
		}
		data_p = last_chunk;
		// Chunks are padded to an even length.
		last_chunk += 8 + (((long long)len + 1) & ~1LL);
		if (!memcmp(iff_image + data_p, name, 4)) {
			return;
		}
	}
	data_p = -1;
}

static void FindChunk(const char *name)
{
	last_chunk = iff_area;
	iff_short = false;
	FindNextChunk(name);
}

wavinfo_t GetWavinfo(const char *, byte *wav, int length)
{
	wavinfo_t info = {};
	if (!wav || length <= 0) {
		return info;
	}
	iff_image = wav;
	iff_end = length;
	iff_area = 0;

	FindChunk("RIFF");
	if (data_p < 0 || !IffHas(12) || memcmp(iff_image + data_p + 8, "WAVE", 4)) {
		Com_Printf("Missing RIFF/WAVE chunks\n");
		return info;
	}

	iff_area = data_p + 12;
	FindChunk("fmt ");
	if (data_p >= 0) {
		data_p += 8;
	}
	const int format = GetLittleShort();
	const int channels = GetLittleShort();
	const int rate = GetLittleLong();
	data_p += 6;
	const int bits = GetLittleShort();
	// A chunk cut inside its fields is as good as missing.
	if (iff_short) {
		Com_Printf("Missing fmt chunk\n");
		return info;
	}
	info.format = format;
	info.channels = channels;
	info.rate = rate;
	info.width = bits / 8;

	if (info.format != 1) {
		Com_Printf("Microsoft PCM format only\n");
		return info;
	}

	FindChunk("data");
	if (data_p < 0) {
		Com_Printf("Missing data chunk\n");
		return info;
	}
	data_p += 4;
	long long bytes = GetLittleLong();
	// A length past the end plays what is there.
	if (bytes > iff_end - data_p) {
		bytes = iff_end - data_p;
	}
	info.samples = info.width > 0 ? (int)(bytes / info.width) : 0;
	info.dataofs = (int)data_p;
	return info;
}

void ResampleSfx(sfx_t *sfx, int inrate, int inwidth, byte *data)
{
	const double stepscale = (double)inrate / dma.speed;
	const int outcount = (int)(sfx->length / stepscale);
	sfx->length = outcount;
	sfx->width = s_loadas8bit->integer ? 1 : inwidth;

	if (stepscale == 1.0 && inwidth == 1 && sfx->width == 1) {
		// Unsigned 8-bit samples become signed.
		for (int i = 0; i < outcount; i++) {
			sfx->data[i] = (byte)(data[i] + 128);
		}
		return;
	}

	// No filtering: going up repeats samples, going down drops them.
	const int fracstep = (int)(stepscale * 256);
	long long samplefrac = 0;
	for (int i = 0; i < outcount; i++) {
		const long long srcsample = samplefrac >> 8;
		samplefrac += fracstep;
		int sample;
		if (inwidth == 2) {
			const byte *p = data + srcsample * 2;
			sample = (short)(p[0] | (p[1] << 8));
		} else {
			sample = ((int)data[srcsample] - 128) * 256;
		}
		if (sfx->width == 2) {
			const short s = (short)sample;
			memcpy(sfx->data + i * 2, &s, 2);
		} else {
			sfx->data[i] = (byte)(signed char)(sample >> 8);
		}
	}
}

// Whether the parsed header describes a sound this loader can resample;
// says why not otherwise.
static bool S_CheckWavinfo(const char *name, const wavinfo_t &info)
{
	if (info.channels != 1) {
		Com_Printf("%s is a stereo wav file\n", name);
		return false;
	}
	if (!info.dataofs) {
		return false;  // the header reader has said why
	}
	if (info.width != 1 && info.width != 2) {
		Com_Printf("%s is not an 8 or 16 bit wav file\n", name);
		return false;
	}
	if (info.rate < MIN_WAV_RATE || info.rate > MAX_WAV_RATE) {
		Com_Printf("%s has an unsupported sample rate of %i Hz\n", name, info.rate);
		return false;
	}
	return true;
}

int S_LoadSound(const char *name, sfx_t *sfx)
{
	if (name[0] == '*') {
		return 0;
	}
	if (strstr(name, ".mp3")) {
		return S_LoadMP3(name, sfx);
	}

	void *file = NULL;
	const int size = FS_ReadFileEx(name, &file, qtrue);
	if (size < 0 || !file) {
		return 0;
	}
	const wavinfo_t info = GetWavinfo(name, (byte *)file, size);
	if (!S_CheckWavinfo(name, info)) {
		FS_FreeFile(file);
		return 0;
	}

	const double stepscale = (double)info.rate / dma.speed;
	const long long outcount = (long long)(info.samples / stepscale);
	const long long bytes = s_loadas8bit->integer ? outcount : outcount * info.width;
	if (bytes > INT_MAX) {
		Com_Printf("%s is too long\n", name);
		FS_FreeFile(file);
		return 0;
	}
	sfx->data = (byte *)Z_TagMalloc((int)bytes, TAG_SOUND);
	sfx->length = info.samples;
	sfx->width = info.width;
	if (sfx->data) {
		ResampleSfx(sfx, info.rate, info.width, (byte *)file + info.dataofs);
	}
	FS_FreeFile(file);
	return 1;
}

int S_LoadMP3(const char *name, sfx_t *sfx)
{
	fileHandle_t f = 0;
	const int length = FS_FOpenFileRead(name, &f, qfalse, qtrue);
	if (length <= 0) {
		if (f) {
			FS_FCloseFile(f);
		}
		return 0;
	}
	byte *data = (byte *)Z_TagMalloc(length, TAG_SOUND);
	const int read = FS_Read(data, length, f);
	FS_FCloseFile(f);
	if (read != length) {
		Z_Free(data);
		return 0;
	}
	sfx->data = data;
	sfx->length = length;
	sfx->width = 1;
	return 1;
}
