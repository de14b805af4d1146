// The image table: the built-in images, texture modes, colour mappings and
// the fog table. Images are uploaded at level 0 only for now.
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "renderer/tr_local.h"

int r_sequencenumber = 1;
int r_registration_active;

static int gl_filter_min = GL_LINEAR_MIPMAP_NEAREST;
static int gl_filter_max = GL_LINEAR;
static byte s_gammatable[256];
static byte s_intensitytable[256];

struct textureMode_t {
	const char *name;
	int minimize, maximize;
};

static const textureMode_t modes[] = {
    {"GL_NEAREST", GL_NEAREST, GL_NEAREST},
    {"GL_LINEAR", GL_LINEAR, GL_LINEAR},
    {"GL_NEAREST_MIPMAP_NEAREST", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
    {"GL_LINEAR_MIPMAP_NEAREST", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
    {"GL_NEAREST_MIPMAP_LINEAR", GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
    {"GL_LINEAR_MIPMAP_LINEAR", GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
};

void GL_TextureMode(const char *name)
{
	if (!Q_stricmp(name, "GL_LINEAR_MIPMAP_LINEAR") && glConfig.hardwareType == HWTYPE_VOODOO) {
		ri.Printf(PRINT_ALL, "Refusing to set trilinear on a voodoo.\n");
		name = "GL_LINEAR_MIPMAP_NEAREST";
	}
	const textureMode_t *mode = nullptr;
	for (const textureMode_t &m : modes) {
		if (!Q_stricmp(m.name, name)) {
			mode = &m;
		}
	}
	if (!mode) {
		ri.Printf(PRINT_ALL, "bad filter name\n");
		return;
	}
	gl_filter_min = mode->minimize;
	gl_filter_max = mode->maximize;
	for (int i = 0; i < tr.numImages; i++) {
		renderImage_t *image = &tr.images[i];
		if (image->mipmap && image->textureNumber) {
			GL_Bind(image);
			zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLfloat)gl_filter_min);
			zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLfloat)gl_filter_max);
		}
	}
}

renderImage_t *R_CreateImage(const char *name, const byte *pic, int width, int height, int mipmap,
                             int allowPicmip, int force32bit, int hasAlpha, int glWrapClampMode)
{
	if (strlen(name) >= sizeof(tr.images[0].name)) {
		ri.Error(ERR_DROP, "R_CreateImage: \"%s\" is too long\n", name);
	}
	int slot = 0;
	while (slot < tr.numImages && tr.images[slot].name[0]) {
		slot++;
	}
	if (slot == MAX_DRAWIMAGES) {
		ri.Error(ERR_DROP, "R_CreateImage: MAX_DRAWIMAGES hit\n");
	}
	if (slot == tr.numImages) {
		tr.numImages++;
	}
	renderImage_t *image = &tr.images[slot];
	memset(image, 0, sizeof(*image));
	Q_strncpyz(image->name, name, sizeof(image->name));
	image->width = image->uploadWidth = width;
	image->height = image->uploadHeight = height;
	image->textureNumber = 1024 + slot;
	image->mipmap = mipmap;
	image->allowPicmip = allowPicmip;
	image->force32bit = force32bit;
	image->glWrapClampMode = glWrapClampMode;
	image->internalFormat = hasAlpha ? GL_RGBA8 : GL_RGB8;
	image->registrationSequence = r_registration_active ? r_sequencenumber : -1;

	GL_Bind(image);
	zglTexImage2D(GL_TEXTURE_2D, 0, image->internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pic);
	// One level only: a mipmapped image samples it until the mip chain is built.
	zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLfloat)GL_LINEAR);
	zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLfloat)GL_LINEAR);
	zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLfloat)glWrapClampMode);
	zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLfloat)glWrapClampMode);
	GL_Bind(nullptr == tr.defaultImage ? image : tr.defaultImage);
	return image;
}

float R_FogFactor(float s, float t)
{
	s -= 1.0f / 512;
	if (s < 0) {
		return 0;
	}
	if (t < 1.0f / 32) {
		return 0;
	}
	if (t < 255.0f / 256) {
		s *= (t - 1.0f / 256) * 16 / 127;
	}
	s *= 8;
	if (s > 1) {
		s = 1;
	}
	return tr.fogTable[(int)(s * 255)];
}

void R_InitFogTable(void)
{
	for (int i = 0; i < 256; i++) {
		tr.fogTable[i] = (float)sqrt(i / 255.0);
	}
}

static void R_CreateBuiltinImages(void)
{
	byte data[32][32][4];
	memset(data, 32, sizeof(data));
	for (int x = 0; x < 16; x++) {
		for (int k = 0; k < 4; k++) {
			data[0][x][k] = data[15][x][k] = data[x][0][k] = data[x][15][k] = 255;
		}
	}
	// The default image is packed 16 wide.
	byte packed[16 * 16 * 4];
	for (int y = 0; y < 16; y++) {
		memcpy(packed + y * 64, data[y], 64);
	}
	tr.defaultImage = R_CreateImage("*default", packed, 16, 16, qtrue, qfalse, qfalse, qfalse, GL_REPEAT);

	memset(data, 255, sizeof(data));
	tr.whiteImage = R_CreateImage("*white", (byte *)data, 8, 8, qfalse, qfalse, qfalse, qfalse, GL_REPEAT);

	for (int i = 0; i < 32 * 32; i++) {
		byte *p = &data[0][0][0] + i * 4;
		p[0] = p[1] = p[2] = (byte)tr.identityLightByte;
		p[3] = 255;
	}
	tr.identityLightImage =
	    R_CreateImage("*identityLight", (byte *)data, 8, 8, qfalse, qfalse, qfalse, qfalse, GL_REPEAT);
	tr.scratchImage = R_CreateImage("*scratch", (byte *)data, 16, 16, qfalse, qtrue, qfalse, qfalse, GL_CLAMP);

	for (int y = 0; y < 32; y++) {
		for (int x = 0; x < 32; x++) {
			const float d = (15.5f - x) * (15.5f - x) + (15.5f - y) * (15.5f - y);
			int b = (int)(16000 / d);
			if (b > 255) {
				b = 255;
			} else if (b <= 74) {
				b = 0;
			}
			data[y][x][0] = data[y][x][1] = data[y][x][2] = (byte)b;
			data[y][x][3] = 255;
		}
	}
	tr.dlightImage = R_CreateImage("*dlight", (byte *)data, 32, 32, qfalse, qfalse, qfalse, qfalse, GL_CLAMP);

	byte *fog = (byte *)ri.Hunk_AllocateTempMemory(256 * 32 * 4);
	for (int y = 0; y < 32; y++) {
		for (int x = 0; x < 256; x++) {
			byte *p = fog + (y * 256 + x) * 4;
			p[0] = p[1] = p[2] = 255;
			p[3] = (byte)(int)(255 * R_FogFactor((x + 0.5f) / 256, (y + 0.5f) / 32));
		}
	}
	tr.fogImage = R_CreateImage("*fog", fog, 256, 32, qfalse, qfalse, qfalse, qtrue, GL_CLAMP);
	ri.Hunk_FreeTempMemory(fog);
	// Built-ins outlive every registration.
	for (renderImage_t *image : {tr.defaultImage, tr.whiteImage, tr.identityLightImage, tr.scratchImage,
	                             tr.dlightImage, tr.fogImage}) {
		image->registrationSequence = -1;
	}
	static const GLfloat borderColor[4] = {1, 1, 1, 1};
	zglTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, borderColor);
}

void R_SetColorMappings(void)
{
	int bits = r_overBrightBits->integer;
	if (!glConfig.hardwareGamma || !glConfig.fullscreen) {
		bits = 0;
	}
	const int most = glConfig.colorBits <= 16 ? 1 : 2;
	bits = bits > most ? most : bits < 0 ? 0 : bits;
	tr.overbrightBits = bits;
	tr.identityLight = 1.0f / (float)(1 << bits);
	tr.identityLightByte = (int)(255 * tr.identityLight);

	if (r_intensity->value <= 1) {
		ri.Cvar_Set("r_intensity", "1");
	}
	if (r_gamma->value < 0.5f) {
		ri.Cvar_Set("r_gamma", "0.5");
	} else if (r_gamma->value > 3.0f) {
		ri.Cvar_Set("r_gamma", "3.0");
	}
	const float g = r_gamma->value;
	for (int i = 0; i < 256; i++) {
		int v = g == 1 ? i : (int)(255 * pow(i / 255.0f, 1.0f / g) + 0.5f);
		v <<= bits;
		s_gammatable[i] = (byte)(v > 255 ? 255 : v < 0 ? 0 : v);
		const int n = (int)(i * r_intensity->value);
		s_intensitytable[i] = (byte)(n > 255 ? 255 : n);
	}
	if (glConfig.hardwareGamma) {
		GLimp_SetGamma(s_gammatable, s_gammatable, s_gammatable);
	}
}

void R_GammaCorrect(byte *buffer, int length)
{
	for (int i = 0; i < length; i++) {
		buffer[i] = s_gammatable[buffer[i]];
	}
}

void R_InitImages(void)
{
	memset(tr.images, 0, sizeof(tr.images));
	tr.numImages = 0;
	R_SetColorMappings();
	R_CreateBuiltinImages();
}

void R_DeleteTextures(void)
{
	for (int i = 0; i < tr.numImages; i++) {
		if (tr.images[i].textureNumber && zglDeleteTextures) {
			const GLuint texnum = (GLuint)tr.images[i].textureNumber;
			zglDeleteTextures(1, &texnum);
		}
	}
	memset(tr.images, 0, sizeof(tr.images));
	tr.numImages = 0;
	glState.currentTextures[0] = glState.currentTextures[1] = 0;
	if (!zglBindTexture) {
		return;
	}
	if (zglActiveTextureARB) {
		GL_SelectTexture(1);
		zglBindTexture(GL_TEXTURE_2D, 0);
		GL_SelectTexture(0);
	}
	zglBindTexture(GL_TEXTURE_2D, 0);
}

void R_FreeUnusedImages(void)
{
	for (int i = 0; i < tr.numImages; i++) {
		renderImage_t *image = &tr.images[i];
		if (image->name[0] && image->registrationSequence != r_sequencenumber && image->registrationSequence != -1) {
			const GLuint texnum = (GLuint)image->textureNumber;
			zglDeleteTextures(1, &texnum);
			memset(image, 0, sizeof(*image));
		}
	}
}

int R_SumOfUsedImages(void)
{
	int total = 0;
	for (int i = 0; i < tr.numImages; i++) {
		if (tr.images[i].lastBoundFrame == tr.frameCount) {
			total += tr.images[i].uploadWidth * tr.images[i].uploadHeight;
		}
	}
	return total;
}

void R_ImageList_f(void)
{
	ri.Printf(PRINT_ALL, "\n      -w-- -h-- -mm- -TMU- -if-- wrap --name-------\n");
	int texels = 0;
	for (int i = 0; i < tr.numImages; i++) {
		const renderImage_t &image = tr.images[i];
		texels += image.uploadWidth * image.uploadHeight;
		ri.Printf(PRINT_ALL, "%4i: %4i %4i  %s   %d   ", i, image.uploadWidth, image.uploadHeight,
		          image.mipmap ? "yes" : "no ", image.TMU);
		switch (image.internalFormat) {
		case 1: ri.Printf(PRINT_ALL, "I    "); break;
		case 2: ri.Printf(PRINT_ALL, "IA   "); break;
		case 3: ri.Printf(PRINT_ALL, "RGB  "); break;
		case 4: ri.Printf(PRINT_ALL, "RGBA "); break;
		case GL_RGBA8: ri.Printf(PRINT_ALL, "RGBA8"); break;
		case GL_RGB8: ri.Printf(PRINT_ALL, "RGB8"); break;
		case GL_RGB4_S3TC: ri.Printf(PRINT_ALL, "S3TC "); break;
		case GL_RGBA4: ri.Printf(PRINT_ALL, "RGBA4"); break;
		case GL_RGB5: ri.Printf(PRINT_ALL, "RGB5 "); break;
		default: ri.Printf(PRINT_ALL, "???? "); break;
		}
		switch (image.glWrapClampMode) {
		case GL_CLAMP: ri.Printf(PRINT_ALL, "clmp "); break;
		case GL_REPEAT: ri.Printf(PRINT_ALL, "rept "); break;
		default: ri.Printf(PRINT_ALL, "%4i ", image.glWrapClampMode); break;
		}
		ri.Printf(PRINT_ALL, " %s\n", image.name);
	}
	ri.Printf(PRINT_ALL, " ---------\n");
	ri.Printf(PRINT_ALL, " %i total texels (not including mipmaps)\n", texels);
	ri.Printf(PRINT_ALL, " %i total images\n\n", tr.numImages);
}

//
// Image files
//

// The TGA header fields the loader reads, at their offsets in the file.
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

// Frees a renderer block when the loader leaves, by a drop error too.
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
	// The size comes from the file: it must be one the file can fill.
	const int64_t pixelCount = (int64_t)columns * rows;
	const int64_t available = (int64_t)length - TGA_HEADER_SIZE - idLength;
	const int64_t needed = imageType == 10 ? (pixelCount + TGA_MAX_PIXELS_PER_BYTE - 1) / TGA_MAX_PIXELS_PER_BYTE
	                                       : pixelCount * (bits / 8 ? bits / 8 : 1);
	if (available < needed) {
		ri.Error(ERR_DROP, "LoadTGA: file '%s' is shorter than its %i x %i pixels\n", name, columns, rows);
	}
	*hasAlpha = bits == 32;
	byte *pixels = (byte *)ri.Malloc((int)(pixelCount * 4) + 1);
	rendererBlock_t picture = {pixels, R_FreeBlock};
	tgaReader_t r = {buffer, length, TGA_HEADER_SIZE + idLength, name};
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

static void R_LoadImage(const char *name, byte **pic, int *width, int *height, int *hasAlpha)
{
	*pic = nullptr;
	*width = *height = *hasAlpha = 0;
	const int len = (int)strlen(name);
	if (len > 4 && !Q_stricmp(name + len - 4, ".tga")) {
		LoadTGA(name, pic, width, height, hasAlpha);
	}
}

renderImage_t *R_FindImageFile(const char *name, int mipmap, int allowPicmip, int force32bit, int glWrapClampMode)
{
	if (!name) {
		return nullptr;
	}
	for (int i = 0; i < tr.numImages; i++) {
		renderImage_t *image = &tr.images[i];
		if (strcmp(image->name, name)) {
			continue;
		}
		if (strcmp(name, "*white")) {
			if (image->mipmap != mipmap) {
				ri.Printf(PRINT_DEVELOPER, "WARNING: reused image %s with mixed mipmap parm\n", name);
			}
			if (image->allowPicmip != allowPicmip) {
				ri.Printf(PRINT_DEVELOPER, "WARNING: reused image %s with mixed allowPicmip parm\n", name);
			}
			if (image->glWrapClampMode != glWrapClampMode) {
				ri.Printf(PRINT_ALL, "WARNING: reused image %s with mixed glWrapClampMode parm\n", name);
			}
		}
		if (r_registration_active && image->registrationSequence != -1) {
			image->registrationSequence = r_sequencenumber;
		}
		return image;
	}
	byte *pic;
	int width, height, hasAlpha;
	R_LoadImage(name, &pic, &width, &height, &hasAlpha);
	if (!pic) {
		return nullptr;
	}
	rendererBlock_t picture = {pic, R_FreeBlock};
	return R_CreateImage(name, pic, width, height, mipmap, allowPicmip, force32bit, hasAlpha, glWrapClampMode);
}

renderImage_t *R_RefreshImageFile(renderImage_t *image, int mipmap, int allowPicmip, int force32bit,
                                  int glWrapClampMode)
{
	if (!image) {
		return nullptr;
	}
	char name[MAX_QPATH];
	Q_strncpyz(name, image->name, sizeof(name));
	for (int i = 0; i < tr.numImages; i++) {
		renderImage_t *old = &tr.images[i];
		if (!strcmp(old->name, name)) {
			const GLuint texnum = (GLuint)old->textureNumber;
			if (texnum && zglDeleteTextures) {
				zglDeleteTextures(1, &texnum);
			}
			memset(old, 0, sizeof(*old));
			break;
		}
	}
	return R_FindImageFile(name, mipmap, allowPicmip, force32bit, glWrapClampMode);
}
