/*
 * Converts between AL formats, sample widths and numeric format codes, maps gains through a fixed
 * table and back, and supplies argument checks plus small file, buffer, matrix and chunk routines.
 * Nothing here keeps state between calls; the gain table is constant. The format lookups answer -1
 * or 0xFFFF for input they cannot map. Memory handed out by _alSlurp and _alMatrixAlloc belongs to
 * the caller.
 */
#include <sys/select.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/al_main.h"

//
// Formats
//

ALint _al_formatbits(ALenum format)
{
	switch (format) {
	case AL_FORMAT_MONO8:
	case AL_FORMAT_STEREO8:
		return 8;
	case AL_FORMAT_MONO16:
	case AL_FORMAT_STEREO16:
	case AL_FORMAT_WAVE_BREM:
	case AL_FORMAT_WAVE_IMA_ADPCM_BREM:
		return 16;
	default:
		return -1;
	}
}

ALboolean _al_RAWFORMAT(ALenum format)
{
	// Relies on the numeric order of the enum: the four plain PCM formats must stay one contiguous
	// run.
	return format >= AL_FORMAT_MONO8 && format <= AL_FORMAT_STEREO16;
}

ALushort _al_AL2ACFMT(ALenum format)
{
	switch (format) {
	case AL_FORMAT_MONO8:
	case AL_FORMAT_STEREO8:
		return 0x0008;
	case AL_FORMAT_MONO16:
	case AL_FORMAT_STEREO16:
		return 0x8010;
	default:
		return 0xFFFF;
	}
}

// The code carries no channel count, so the caller supplies it. The mapping is not one to one:
// 0x9010 is accepted here, but _al_AL2ACFMT turns the resulting format back into 0x8010.
ALenum _al_AC2ALFMT(ALuint acformat, ALuint channels)
{
	if (channels != 1 && channels != 2) {
		return -1;
	}
	switch (acformat) {
	case 0x0008:
		return channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
	case 0x8010:
	case 0x9010:
		return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
	default:
		return -1;
	}
}

ALenum _al_formatscale(ALenum format, ALuint channels)
{
	// Only the width of the old format survives, so a 16-bit WAVE format with two channels becomes
	// AL_FORMAT_STEREO16.
	ALint bits = _al_formatbits(format);
	if (channels == 1) {
		return bits == 8 ? AL_FORMAT_MONO8 : bits == 16 ? AL_FORMAT_MONO16 : -1;
	}
	if (channels == 2) {
		return bits == 8 ? AL_FORMAT_STEREO8 : bits == 16 ? AL_FORMAT_STEREO16 : -1;
	}
	return -1;
}

ALenum _al_AL2FMT(ALuint channels, ALuint bits)
{
	if (channels == 1 && bits == 8) {
		return AL_FORMAT_MONO8;
	}
	if (channels == 1 && bits == 16) {
		return AL_FORMAT_MONO16;
	}
	if (channels == 2 && bits == 16) {
		return AL_FORMAT_STEREO16;
	}
	return -1;
}

ALint _al_PCMRatioify(ALuint ffreq, ALuint tfreq, ALenum ffmt, ALenum tfmt, ALint bytes)
{
	// An unknown format gives -1, and -1 / 8 is 0 in integer division, so the check below catches
	// it.
	ALint fbytes = _al_formatbits(ffmt) / 8;
	ALint tbytes = _al_formatbits(tfmt) / 8;
	if (ffreq == 0 || fbytes <= 0 || tbytes <= 0) {
		return 0;  // no meaningful answer; never a division by zero
	}
	// The rate change is cut to a whole number before the widths are applied: 101 bytes from 44100
	// to 22050 at equal widths give 50.5, then 50.
	double scaled = std::trunc(bytes * (static_cast<double>(tfreq) / ffreq)) * fbytes / tbytes;
	// Converting a double outside the int range is undefined, so the result is pinned to the
	// limits first.
	if (!(scaled < 2147483647.0)) {
		return 2147483647;
	}
	if (!(scaled > -2147483648.0)) {
		return -2147483647 - 1;
	}
	return static_cast<ALint>(scaled);
}

//
// Gain scale
//

const ALfloat _alGainTable[128] = {
	0.000f, 0.001f, 0.002f, 0.003f, 0.004f, 0.005f, 0.010f, 0.011f, 0.012f, 0.013f, 0.014f, 0.015f, 0.016f,
	0.020f, 0.021f, 0.022f, 0.023f, 0.024f, 0.025f, 0.030f, 0.031f, 0.032f, 0.033f, 0.034f, 0.040f, 0.041f,
	0.042f, 0.043f, 0.044f, 0.050f, 0.051f, 0.052f, 0.053f, 0.054f, 0.060f, 0.061f, 0.062f, 0.063f, 0.064f,
	0.070f, 0.071f, 0.072f, 0.073f, 0.080f, 0.081f, 0.082f, 0.083f, 0.084f, 0.090f, 0.091f, 0.092f, 0.093f,
	0.094f, 0.100f, 0.101f, 0.102f, 0.103f, 0.110f, 0.111f, 0.112f, 0.113f, 0.120f, 0.121f, 0.122f, 0.123f,
	0.124f, 0.130f, 0.131f, 0.132f, 0.140f, 0.141f, 0.142f, 0.143f, 0.150f, 0.151f, 0.152f, 0.160f, 0.161f,
	0.162f, 0.170f, 0.171f, 0.172f, 0.180f, 0.181f, 0.190f, 0.191f, 0.192f, 0.200f, 0.201f, 0.210f, 0.211f,
	0.220f, 0.221f, 0.230f, 0.231f, 0.240f, 0.250f, 0.251f, 0.260f, 0.270f, 0.271f, 0.280f, 0.290f, 0.300f,
	0.301f, 0.310f, 0.320f, 0.330f, 0.340f, 0.350f, 0.360f, 0.370f, 0.380f, 0.390f, 0.400f, 0.410f, 0.430f,
	0.500f, 0.600f, 0.650f, 0.700f, 0.750f, 0.800f, 0.850f, 0.900f, 0.950f, 0.970f, 0.990f,
};

ALfloat _alLinearToDB(ALfloat linear)
{
	if (std::isnan(linear) || linear <= 0.0f) {
		return 0.0f;  // a NaN would index outside the table
	}
	if (linear >= 1.0f) {
		return 1.0f;
	}
	// An input below 1 keeps the index at 127 or less. For example, 0.5 gives index 64 and returns
	// 0.123.
	return _alGainTable[static_cast<int>(linear * 128)];
}

// Inverts _alLinearToDB by binary search, which needs the table to stay in ascending order. A
// value between two entries takes the lower one: 0.45 lies between entries 116 (0.430) and 117
// (0.500) and returns 116 / 128 = 0.90625.
ALfloat _alDBToLinear(ALfloat db)
{
	if (db <= 0.0f) {
		return 0.0f;
	}
	if (db >= 1.0f) {
		return 1.0f;
	}
	int low = 0;
	int high = 128;
	int index = 64;
	for (;;) {
		if (_alGainTable[index] == db) {
			break;
		}
		if (_alGainTable[index] < db) {
			low = index;
		} else {
			high = index;
		}
		int next = low + (high - low) / 2;
		// The midpoint stops moving once low and high are neighbours; without this exit an inexact
		// value would loop forever.
		if (next == index) {
			break;
		}
		index = next;
	}
	return index * 0.0078125f;
}

//
// Checks
//

ALboolean _alCheckRangef(ALfloat v, ALfloat lo, ALfloat hi)
{
	// Infinities and NaN fail even when a bound is itself infinite.
	return std::isfinite(v) && v >= lo && v <= hi;
}

ALboolean _alCheckRangeb(ALint v)
{
	// Only the low byte counts, so 256 passes as 0.
	return (v & 0xFF) <= 1;
}

ALboolean _alIsFinite(ALfloat v)
{
	return std::isfinite(v);
}

ALboolean _alIsZeroVector(const ALfloat *v)
{
	return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f;
}

//
// Arithmetic and memory
//

ALuint _alSmallestPowerOfTwo(ALuint n)
{
	// Above 2^31 no 32-bit power of two is large enough: the largest one stands in.
	if (n > 0x80000000u) {
		return 0x80000000u;
	}
	ALuint p = 1;
	// An input of 0 gives 1, and 1000 gives 1024. The cap above also keeps p from being shifted
	// out to 0, which would never end the loop.
	while (p < n) {
		p <<= 1;
	}
	return p;
}

ALfloat _alDegreeToRadian(ALfloat degrees)
{
	return static_cast<ALfloat>(degrees * 0.017453292519943295);
}

void _alMicroSleep(unsigned int microseconds)
{
	struct timeval tv;
	tv.tv_sec = microseconds / 1000000;
	tv.tv_usec = microseconds % 1000000;
	// With no descriptors to watch, select is just a timer; a signal can end it early. The split
	// above keeps tv_usec below one million: 1500000 becomes 1 s and 500000 us.
	select(0, nullptr, nullptr, nullptr, &tv);
}

// Reads a whole file into a malloc block that the caller must free, and returns its size. An empty
// file counts as a failure, and on failure *out is left untouched. No terminating 0 is added.
int _alSlurp(const char *path, void **out)
{
	if (!path || !out) {
		return -1;
	}
	struct stat st;
	// The upper limit keeps the size representable in the int result.
	if (stat(path, &st) != 0 || st.st_size <= 0 || st.st_size > 0x7FFFFFFF) {
		return -1;
	}
	FILE *f = fopen(path, "rb");
	if (!f) {
		return -1;
	}
	size_t size = static_cast<size_t>(st.st_size);
	void *block = malloc(size);
	if (!block) {
		fclose(f);
		return -1;
	}
	if (fread(block, 1, size, f) != size) {
		free(block);
		fclose(f);
		return -1;
	}
	fclose(f);
	*out = block;
	return static_cast<int>(size);
}

void _alBuffersAppend(void **dsts, void **srcs, int len, int offset, int nc)
{
	for (int i = 0; i < nc; i++) {
		// The offset is in bytes and applies to the destination only; the regions must not
		// overlap.
		memcpy(static_cast<char *>(dsts[i]) + offset, srcs[i], len);
	}
}

void _alBuffersCopy(void **dsts, void **srcs, int bytes, int nc)
{
	for (int i = 0; i < nc; i++) {
		memcpy(dsts[i], srcs[i], bytes / 2);
	}
}

ALmatrix *_alMatrixAlloc(int rows, int cols)
{
	if (rows <= 0 || cols <= 0) {
		return nullptr;
	}
	ALmatrix *m = static_cast<ALmatrix *>(malloc(sizeof(ALmatrix)));
	if (!m) {
		return nullptr;
	}
	// Zeroed row pointers let _alMatrixFree clean up a half-built matrix, since free ignores null.
	// The row count must be set before the loop for the same reason.
	m->data = static_cast<ALfloat **>(calloc(rows, sizeof(ALfloat *)));
	m->rows = rows;
	m->cols = cols;
	if (!m->data) {
		free(m);
		return nullptr;
	}
	for (int i = 0; i < rows; i++) {
		m->data[i] = static_cast<ALfloat *>(calloc(cols, sizeof(ALfloat)));
		if (!m->data[i]) {
			_alMatrixFree(m);
			return nullptr;
		}
	}
	return m;
}

void _alMatrixFree(ALmatrix *m)
{
	if (!m) {
		return;
	}
	for (ALuint i = 0; i < m->rows; i++) {
		free(m->data[i]);
	}
	free(m->data);
	free(m);
}

// The result must be a separate matrix of at least a->rows by b->cols, because its cells are
// written while a and b are still being read.
void _alMatrixMul(ALmatrix *result, const ALmatrix *a, const ALmatrix *b)
{
	for (ALuint j = 0; j < a->rows; j++) {
		for (ALuint i = 0; i < b->cols; i++) {
			ALfloat sum = 0.0f;
			for (ALuint k = 0; k < a->cols && k < b->rows; k++) {
				sum += a->data[j][k] * b->data[k][i];
			}
			result->data[j][i] = sum;
		}
	}
}

// The angle is in radians and the axis must have unit length, or the point is scaled as well.
void _alRotatePointAboutAxis(ALfloat angle, ALfloat *point, const ALfloat *axis)
{
	if (angle == 0.0f) {
		return;
	}
	const ALfloat x = axis[0], y = axis[1], z = axis[2];
	const ALfloat s = std::sin(angle);
	const ALfloat c = std::cos(angle);
	const ALfloat t = 1.0f - c;
	const ALfloat m[3][3] = {
		{c + x * x * t, x * y * t - z * s, x * z * t + y * s},
		{x * y * t + z * s, c + y * y * t, y * z * t - x * s},
		{x * z * t - y * s, y * z * t + x * s, c + z * z * t},
	};
	// The copy is needed because point is overwritten while later components still use the old
	// values.
	ALfloat p[3] = {point[0], point[1], point[2]};
	for (int i = 0; i < 3; i++) {
		// The point multiplies the matrix from the left, which sets the direction of turn: a
		// quarter turn about +z takes (1, 0, 0) to about (0, -1, 0).
		point[i] = p[0] * m[0][i] + p[1] * m[1][i] + p[2] * m[2][i];
	}
}

static ALuint ReadLE32(const ALubyte *p)
{
	// Assembling by bytes works on any host byte order. The top byte is widened to unsigned first,
	// since shifting 0x80 or more by 24 would not fit an int.
	return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<ALuint>(p[3]) << 24);
}

// Splits an 8-byte header into two little-endian words. The data pointer refers into the caller's
// buffer, which must outlive it and hold at least 8 bytes from offset.
void _alReadChunk(const ALubyte *data, ALuint offset, alWaveChunk *out)
{
	out->magic = ReadLE32(data + offset);
	out->length = ReadLE32(data + offset + 4);
	out->data = data + offset + 8;
}
