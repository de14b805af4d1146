// Reading image files: raw images (a 12-byte header, then RGBA rows) and TGA
// types 2, 3 and 10. Every size a file states is checked against the file's
// length before anything is allocated; a file that lies is a drop error.
#include <cstdint>

#include "renderer/tr_ghost.h"
#include "renderer/tr_image.h"

// Frees a block when the loader leaves, by a drop error too.
struct rendererBlock_t {
	void *block;
	void (*release)(void *);
	~rendererBlock_t()
	{
		if (block) {
			release(block);
		}
	}
};

static void R_FreeBlock(void *block)
{
	ri.Free(block);
}

static void R_FreeFileBlock(void *block)
{
	ri.FS_FreeFile(block);
}

// A size a file states, refused when it has no pixels or when it, or the
// power-of-two size the upload may round it up to, cannot be held.
static void R_CheckImageSize(const char *loader, const char *name, int64_t width, int64_t height)
{
	int64_t roundedWidth = 1, roundedHeight = 1;
	while (roundedWidth < width) {
		roundedWidth <<= 1;
	}
	while (roundedHeight < height) {
		roundedHeight <<= 1;
	}
	if (width <= 0 || height <= 0 || roundedWidth * 4 > INT32_MAX / roundedHeight) {
		ri.Error(ERR_DROP, "%s: file '%s' has a bad size of %lli x %lli\n", loader, name, (long long)width,
		         (long long)height);
	}
}

//
// Raw images
//

#define RAW_HEADER_SIZE 12

static void R_LoadRaw(const char *name, byte **pic, int *width, int *height, int *hasAlpha)
{
	fileHandle_t f = 0;
	const int length = ri.FS_FOpenFileRead(name, &f, qtrue, qtrue);
	if (length <= 0) {
		if (f) {
			ri.FS_FCloseFile(f);
		}
		return;
	}
	struct openFile_t {
		fileHandle_t f;
		~openFile_t() { ri.FS_FCloseFile(f); }
	} file = {f};
	byte header[RAW_HEADER_SIZE];
	if (length < RAW_HEADER_SIZE || ri.FS_Read(header, RAW_HEADER_SIZE, f) != RAW_HEADER_SIZE) {
		ri.Error(ERR_DROP, "LoadRaw: file '%s' is too short for its header\n", name);
	}
	int32_t fields[3];
	memcpy(fields, header, sizeof(fields));
	const int w = LittleLong(fields[0]);
	const int h = LittleLong(fields[1]);
	const int alpha = LittleLong(fields[2]);
	R_CheckImageSize("LoadRaw", name, w, h);
	const int size = w * h * 4;
	if (length - RAW_HEADER_SIZE < size) {
		ri.Error(ERR_DROP, "LoadRaw: file '%s' is shorter than its %i x %i pixels\n", name, w, h);
	}
	byte *pixels = (byte *)ri.Malloc(size);
	rendererBlock_t picture = {pixels, R_FreeBlock};
	if (ri.FS_Read(pixels, size, f) != size) {
		ri.Error(ERR_DROP, "LoadRaw: file '%s' ends inside its pixels\n", name);
	}
	picture.block = nullptr;  // the caller's now
	*pic = pixels;
	*width = w;
	*height = h;
	*hasAlpha = alpha;
}

//
// TGA
//

#define TGA_HEADER_SIZE 18

struct tgaReader_t {
	const byte *data;
	int length;
	int at;
	const char *name;
};

static byte R_TgaByte(tgaReader_t *r)
{
	if (r->at >= r->length) {
		ri.Error(ERR_DROP, "LoadTGA: file '%s' ends inside its pixels\n", r->name);
	}
	return r->data[r->at++];
}

// One pixel of `bits` into `out` as RGBA.
static void R_TgaPixel(tgaReader_t *r, int bits, byte *out)
{
	switch (bits) {
	case 8: out[0] = out[1] = out[2] = R_TgaByte(r); out[3] = 255; break;
	case 24:
	case 32:
		out[2] = R_TgaByte(r);
		out[1] = R_TgaByte(r);
		out[0] = R_TgaByte(r);
		out[3] = bits == 32 ? R_TgaByte(r) : 255;
		break;
	default: ri.Error(ERR_DROP, "LoadTGA: illegal pixel_size '%d' in file '%s'\n", bits, r->name);
	}
}

// Pixels one byte of a file can stand for: a run-length packet of four bytes
// repeats one pixel up to 128 times.
#define TGA_MAX_PIXELS_PER_BYTE 32

static void LoadTGA(const char *name, byte **pic, int *width, int *height, int *hasAlpha)
{
	byte *buffer;
	const int length = ri.FS_ReadFile(name, (void **)&buffer);
	if (!buffer) {
		return;
	}
	rendererBlock_t file = {buffer, R_FreeFileBlock};
	if (length < TGA_HEADER_SIZE) {
		ri.Error(ERR_DROP, "LoadTGA: file '%s' is too short for its header\n", name);
	}
	const int idLength = buffer[0];
	const int colormapType = buffer[1];
	const int imageType = buffer[2];
	const int columns = buffer[12] | buffer[13] << 8;
	const int rows = buffer[14] | buffer[15] << 8;
	const int bits = buffer[16];
	if (imageType != 2 && imageType != 3 && imageType != 10) {
		ri.Error(ERR_DROP, "LoadTGA: Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n");
	}
	if (colormapType != 0) {
		ri.Error(ERR_DROP, "LoadTGA: colormaps not supported\n");
	}
	if (bits != 32 && bits != 24 && imageType != 3) {
		ri.Error(ERR_DROP, "LoadTGA: Only 32 or 24 bit images supported (no colormaps)\n");
	}
	R_CheckImageSize("LoadTGA", name, columns, rows);
	// The size comes from the file: it must be one the file can fill.
	const int64_t pixelCount = (int64_t)columns * rows;
	const int64_t available = (int64_t)length - TGA_HEADER_SIZE - idLength;
	const int64_t needed = imageType == 10 ? (pixelCount + TGA_MAX_PIXELS_PER_BYTE - 1) / TGA_MAX_PIXELS_PER_BYTE
	                                       : pixelCount * (bits / 8 ? bits / 8 : 1);
	if (available < needed) {
		ri.Error(ERR_DROP, "LoadTGA: file '%s' is shorter than its %i x %i pixels\n", name, columns, rows);
	}
	*hasAlpha = bits == 32;
	byte *pixels = (byte *)ri.Malloc((int)(pixelCount * 4));
	rendererBlock_t picture = {pixels, R_FreeBlock};
	tgaReader_t r = {buffer, length, TGA_HEADER_SIZE + idLength, name};
	// A run-length packet may run on into the next row up; what is left of
	// it when the last row is full is dropped.
	int packetLeft = 0;
	bool packetRepeats = false;
	byte repeated[4] = {};
	for (int row = rows - 1; row >= 0; row--) {
		byte *out = pixels + (size_t)row * columns * 4;
		for (int column = 0; column < columns; column++, out += 4) {
			if (imageType != 10) {
				R_TgaPixel(&r, bits, out);
				continue;
			}
			if (!packetLeft) {
				const byte header = R_TgaByte(&r);
				packetLeft = (header & 0x7f) + 1;
				packetRepeats = header & 0x80;
				if (packetRepeats) {
					R_TgaPixel(&r, bits, repeated);
				}
			}
			if (packetRepeats) {
				memcpy(out, repeated, 4);
			} else {
				R_TgaPixel(&r, bits, out);
			}
			packetLeft--;
		}
	}
	picture.block = nullptr;  // the caller's now
	*pic = pixels;
	*width = columns;
	*height = rows;
}

void R_LoadImage(const char *name, byte **pic, int *width, int *height, int *hasAlpha)
{
	*pic = nullptr;
	*width = *height = *hasAlpha = 0;
	const size_t len = strlen(name);
	if (len > 4 && !Q_stricmp(name + len - 4, ".gst")) {
		LoadGHOST(name, pic, width, height);
		return;
	}
	if (len <= 4 || Q_stricmp(name + len - 4, ".tga")) {
		return;
	}
	// A raw image of the same name goes first; its name is built only for
	// names that fit.
	if (len < MAX_QPATH) {
		char raw[MAX_QPATH];
		Q_strncpyz(raw, name, sizeof(raw));
		memcpy(raw + len - 3, "ftx", 3);
		R_LoadRaw(raw, pic, width, height, hasAlpha);
		if (*pic) {
			return;
		}
	}
	LoadTGA(name, pic, width, height, hasAlpha);
}
