// The image table: images by name in hash chains, their upload (rounding to
// powers of two, picmip, internal formats, light scaling, mip levels), the
// built-in images, texture modes, colour mappings and the fog table.
// Reading image files is in tr_image_load.cpp.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "renderer/tr_ghost.h"
#include "renderer/tr_image.h"
#include "renderer/tr_local.h"

// Keeps the renderer's images in a fixed array with hash chains by name, and prepares and uploads
// their pixels to GL. R_FindImageFile returns an existing image or loads one and passes it to
// R_CreateImage, which takes a slot, binds a texture number and has R_UploadImage resize, reduce,
// light-scale and send the levels. R_SetColorMappings builds the tables that light scaling reads,
// so R_InitImages runs it before creating the built-in images. Registration numbers stamped on the
// images decide what R_FreeUnusedImages releases, and an emptied name marks a slot as free for
// reuse.
int r_sequencenumber = 1;
int r_registration_active;

#define IMAGE_HASH_SIZE 1024

// Heads of the chains, linked through each image's next field; an image's name must stay unchanged
// while it is linked, because its chain is found from the name.
static renderImage_t *imageHashTable[IMAGE_HASH_SIZE];
static int gl_filter_min = GL_LINEAR_MIPMAP_NEAREST;
static int gl_filter_max = GL_LINEAR;
// Both tables are filled by R_SetColorMappings. Changing them later does not alter textures
// already uploaded.
static byte s_gammatable[256];
static byte s_intensitytable[256];
// Texels pass the gamma or intensity table at upload.
static int s_lightScale;
static cvar_t *r_roundImagesDown;
static cvar_t *r_simpleMipMaps;

// Red, green and blue in turn, with the blend weight in the fourth byte. Uploads index it from
// level 1, so level 1 is tinted red, level 2 green and level 3 blue.
static const byte mipBlendColors[16][4] = {
    {0, 0, 0, 0},
    {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
    {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
    {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
    {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
    {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
};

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

// Stores the filters for later uploads and applies them to the mipmapped images already present.
// An unknown name leaves everything as it was.
void GL_TextureMode(const char *name)
{
	if (!Q_stricmp(name, "GL_LINEAR_MIPMAP_LINEAR") && glConfig.hardwareType == HWTYPE_VOODOO) {
		ri.Printf(PRINT_ALL, "Refusing to set trilinear on a voodoo.\n");
		// The request is not dropped but goes on as the nearest-mipmap mode.
		name = "GL_LINEAR_MIPMAP_NEAREST";
	}
	const textureMode_t *mode = nullptr;
	for (const textureMode_t &m : modes) {
		if (!Q_stricmp(m.name, name)) {
			mode = &m;
			break;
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
		// Images without mip levels keep plain linear filtering, and a texture number of 0 marks a
		// freed slot.
		if (image->mipmap && image->textureNumber) {
			GL_Bind(image);
			zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLfloat)gl_filter_min);
			zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLfloat)gl_filter_max);
		}
	}
}

//
// Pixel work before the upload
//

// Samples four source texels for each output texel. The column tables are
// as wide as the output, however wide that is.
void R_ResampleImage(const byte *in, int inWidth, int inHeight, byte *out, int outWidth, int outHeight)
{
	std::vector<int> p1((size_t)outWidth), p2((size_t)outWidth);
	// Source texels per output texel in 16.16 fixed point, held in 64 bits because a width of
	// 32768 times 0x10000 no longer fits an int.
	const int64_t step = (int64_t)inWidth * 0x10000 / outWidth;
	// The two tables sample at a quarter and three quarters of each output texel. From 3 columns
	// to 4 the step is 49152, giving source columns 0, 0, 1, 2 and 0, 1, 2, 2, stored as byte
	// offsets.
	int64_t frac = step >> 2;
	for (int j = 0; j < outWidth; j++, frac += step) {
		p1[j] = 4 * (int)(frac >> 16);
	}
	frac = 3 * (step >> 2);
	for (int j = 0; j < outWidth; j++, frac += step) {
		p2[j] = 4 * (int)(frac >> 16);
	}
	for (int i = 0; i < outHeight; i++) {
		// The rows use the same quarter points. Since i + 0.75 stays below outHeight, the row
		// index stays below inHeight.
		const byte *row1 = in + (size_t)inWidth * 4 * (int)((i + 0.25) * inHeight / outHeight);
		const byte *row2 = in + (size_t)inWidth * 4 * (int)((i + 0.75) * inHeight / outHeight);
		for (int j = 0; j < outWidth; j++, out += 4) {
			const byte *a = row1 + p1[j], *b = row1 + p2[j], *c = row2 + p1[j], *d = row2 + p2[j];
			for (int k = 0; k < 4; k++) {
				out[k] = (byte)((a[k] + b[k] + c[k] + d[k]) >> 2);
			}
		}
	}
}

// Halves an image in place by averaging pairs or 2 x 2 blocks.
static void R_MipMapHalve(byte *in, int width, int height)
{
	if (width == 1 && height == 1) {
		return;
	}
	// Writing over the source works because the output advances at most half as fast as the input
	// and so does not overtake texels still to be read.
	byte *out = in;
	if (width == 1 || height == 1) {
		const int count = (width * height) / 2;
		for (int i = 0; i < count; i++, out += 4, in += 8) {
			for (int k = 0; k < 4; k++) {
				out[k] = (byte)((in[k] + in[k + 4]) >> 1);
			}
		}
		return;
	}
	const int row = width * 4;
	// The inner loop moves past one row, and the extra step here skips the second row of the pair,
	// which was already read through the row offset.
	for (int i = 0; i < height / 2; i++, in += row) {
		for (int j = 0; j < width / 2; j++, out += 4, in += 8) {
			for (int k = 0; k < 4; k++) {
				out[k] = (byte)((in[k] + in[k + 4] + in[row + k] + in[row + k + 4]) >> 2);
			}
		}
	}
}

// Halves an image in place with the 1-2-2-1 weights over a 4 x 4 block,
// wrapping at the edges. Needs both sides at least 2.
static void R_MipMapFiltered(byte *in, int width, int height)
{
	static const int weights[4] = {1, 2, 2, 1};
	const int outWidth = width / 2, outHeight = height / 2;
	// A separate buffer is needed because each block also reaches one texel back and wraps round
	// the edges, where an in-place pass would have overwritten the source.
	byte *temp = (byte *)ri.Hunk_AllocateTempMemory(outWidth * outHeight * 4);
	byte *out = temp;
	for (int i = 0; i < outHeight; i++) {
		for (int j = 0; j < outWidth; j++, out += 4) {
			int sum[4] = {};
			for (int r = 0; r < 4; r++) {
				// The mask does the wrapping and so needs power-of-two sides: with a height of 8,
				// row -1 becomes 7 and row 8 becomes 0.
				const byte *row = in + (size_t)((2 * i - 1 + r) & (height - 1)) * width * 4;
				for (int c = 0; c < 4; c++) {
					const byte *texel = row + ((2 * j - 1 + c) & (width - 1)) * 4;
					for (int k = 0; k < 4; k++) {
						sum[k] += texel[k] * weights[r] * weights[c];
					}
				}
			}
			for (int k = 0; k < 4; k++) {
				// The weights add up to 6 along each axis, so the block's total weight is 36.
				out[k] = (byte)(sum[k] / 36);
			}
		}
	}
	memcpy(in, temp, (size_t)outWidth * outHeight * 4);
	ri.Hunk_FreeTempMemory(temp);
}

static void R_MipMap(byte *in, int width, int height)
{
	// The filtered mipmap makes nothing of a side of 1: such images are
	// halved along their length instead.
	if (r_simpleMipMaps->integer || width < 2 || height < 2) {
		R_MipMapHalve(in, width, height);
	} else {
		R_MipMapFiltered(in, width, height);
	}
}

static void R_BlendMipColor(byte *pixels, int count, const byte blend[4])
{
	const int keep = 255 - blend[3];
	for (int i = 0; i < count; i++, pixels += 4) {
		for (int k = 0; k < 3; k++) {
			// Shifting by 9 divides by 512, so the result is at most 127. With a weight of 128, a
			// red value of 200 under the red tint gives (200 * 127 + 255 * 128) >> 9 = 113.
			pixels[k] = (byte)((pixels[k] * keep + blend[k] * blend[3]) >> 9);
		}
	}
}

// Changes the three colour channels in place and leaves alpha alone. With hardware gamma the
// display ramp does the gamma part, so textures get at most the intensity table.
void R_LightScaleTexture(byte *rgba, int width, int height, int onlyGamma)
{
	// Nothing is lost by leaving early: the flag is off just when the table that would apply maps
	// each value to itself.
	if (!s_lightScale) {
		return;
	}
	const int count = width * height;
	for (int i = 0; i < count; i++, rgba += 4) {
		for (int k = 0; k < 3; k++) {
			if (onlyGamma) {
				if (!glConfig.hardwareGamma) {
					rgba[k] = s_gammatable[rgba[k]];
				}
			} else if (glConfig.hardwareGamma) {
				rgba[k] = s_intensitytable[rgba[k]];
			} else {
				rgba[k] = s_gammatable[s_intensitytable[rgba[k]]];
			}
		}
	}
}

// Rounds up to a power of two, or down when r_roundImagesDown is set: 300 gives 512 or 256. A size
// that is already a power of two stays.
static int R_PowerOfTwoAbove(int size)
{
	int scaled = 1;
	while (scaled < size) {
		scaled <<= 1;
	}
	if (r_roundImagesDown->integer && scaled > size) {
		scaled >>= 1;
	}
	return scaled;
}

// Reports the size after rounding but before picmip and the hardware limit, so it can be larger
// than uploadWidth and uploadHeight.
void R_ImagePictureSize(const renderImage_t *image, int *width, int *height)
{
	*width = R_PowerOfTwoAbove(image->width);
	*height = R_PowerOfTwoAbove(image->height);
}

// The GL storage: the file's alpha and the texture bits decide it, never a
// scan of the pixels.
static int R_InternalFormat(int hasAlpha, int force32bit, int lightmapD)
{
	int bits = r_texturebits->integer;
	// Any setting other than 16 or 32 falls back to the colour depth of the display. If that is
	// neither, the plain component counts 3 and 4 leave the choice to the driver.
	if (bits != 16 && bits != 32) {
		bits = r_colorbits->integer;
	}
	if (hasAlpha) {
		if (bits == 16) {
			return force32bit ? GL_RGBA8 : GL_RGBA4;
		}
		return bits == 32 ? GL_RGBA8 : 4;
	}
	// Comes after the alpha case, so images with alpha are not compressed; images flagged
	// lightmapD are also left out.
	if (glConfig.textureCompression == 1 && !lightmapD) {
		return GL_RGB4_S3TC;
	}
	if (bits == 16) {
		return force32bit ? 3 : GL_RGB5;
	}
	return bits == 32 ? GL_RGB8 : 3;
}

static void R_TexImage(int level, int format, int width, int height, const byte *pixels)
{
	zglTexImage2D(GL_TEXTURE_2D, level, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

// Uploads `pic` to the bound texture and fills in the image's format and
// level-0 size. The caller's pixels are never changed.
static void R_UploadImage(renderImage_t *image, const byte *pic, int width, int height, int hasAlpha)
{
	int scaledWidth = R_PowerOfTwoAbove(width);
	int scaledHeight = R_PowerOfTwoAbove(height);
	int sourceWidth = scaledWidth, sourceHeight = scaledHeight;
	// A working copy with power-of-two sides, which the halving steps below overwrite.
	byte *source = (byte *)ri.Hunk_AllocateTempMemory(scaledWidth * scaledHeight * 4);
	if (scaledWidth != width || scaledHeight != height) {
		R_ResampleImage(pic, width, height, source, scaledWidth, scaledHeight);
	} else {
		memcpy(source, pic, (size_t)width * height * 4);
	}

	// Each picmip step halves both sides: 256 x 64 at picmip 2 becomes 64 x 16. The clamp below
	// keeps a short side from reaching 0.
	if (image->allowPicmip) {
		scaledWidth >>= r_picmip->integer;
		scaledHeight >>= r_picmip->integer;
	}
	scaledWidth = scaledWidth < 1 ? 1 : scaledWidth;
	scaledHeight = scaledHeight < 1 ? 1 : scaledHeight;
	// Halves both sides together until both fit, which keeps the proportions until one side
	// reaches 1. A limit of 0 or less is taken as unknown and skips the loop.
	while (glConfig.maxTextureSize > 0 &&
	       (scaledWidth > glConfig.maxTextureSize || scaledHeight > glConfig.maxTextureSize)) {
		scaledWidth = scaledWidth > 1 ? scaledWidth >> 1 : 1;
		scaledHeight = scaledHeight > 1 ? scaledHeight >> 1 : 1;
	}
	const int format = R_InternalFormat(hasAlpha, image->force32bit, image->lightmapD);

	const bool reduced = sourceWidth > scaledWidth || sourceHeight > scaledHeight;
	// Brings the pixels down to the chosen size with the mipmap filter, one halving at a time,
	// from 256 x 64 through 128 x 32 to 64 x 16.
	while (sourceWidth > scaledWidth || sourceHeight > scaledHeight) {
		R_MipMap(source, sourceWidth, sourceHeight);
		sourceWidth = sourceWidth > 1 ? sourceWidth >> 1 : 1;
		sourceHeight = sourceHeight > 1 ? sourceHeight >> 1 : 1;
	}
	// A full-size image without mip levels goes up as it is, past the gamma and intensity tables.
	if (!reduced && !image->mipmap) {
		R_TexImage(0, format, scaledWidth, scaledHeight, source);
	} else {
		// Done once, before the smaller levels are made: they are averaged from these pixels and
		// must not go through the tables again.
		R_LightScaleTexture(source, scaledWidth, scaledHeight, !image->mipmap);
		R_TexImage(0, format, scaledWidth, scaledHeight, source);
		if (image->mipmap) {
			int w = scaledWidth, h = scaledHeight;
			// GL needs the chain complete down to 1 x 1 for mipmap filtering. An 8 x 2 image goes
			// on with 4 x 1, 2 x 1 and 1 x 1.
			for (int level = 1; w > 1 || h > 1; level++) {
				R_MipMap(source, w, h);
				w = w > 1 ? w >> 1 : 1;
				h = h > 1 ? h >> 1 : 1;
				if (r_colorMipLevels->integer) {
					R_BlendMipColor(source, w * h, mipBlendColors[level & 15]);
				}
				R_TexImage(level, format, w, h, source);
			}
		}
	}
	const GLfloat minimize = (GLfloat)(image->mipmap ? gl_filter_min : GL_LINEAR);
	const GLfloat maximize = (GLfloat)(image->mipmap ? gl_filter_max : GL_LINEAR);
	zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minimize);
	zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, maximize);
	GL_CheckErrors();
	ri.Hunk_FreeTempMemory(source);
	image->internalFormat = format;
	image->uploadWidth = scaledWidth;
	image->uploadHeight = scaledHeight;
}

//
// The table
//

static int R_ImageHash(const char *name)
{
	return R_ShaderNameHash(name);  // one rule for image and shader names
}

// Follows the address of each link, so the head of the chain and a later entry are unlinked the
// same way. An image that is not in its chain is left alone.
void R_DeleteImageFromHash(renderImage_t *image)
{
	for (renderImage_t **link = &imageHashTable[R_ImageHash(image->name)]; *link; link = &(*link)->next) {
		if (*link == image) {
			*link = image->next;
			image->next = nullptr;
			return;
		}
	}
}

// The order matters: the chain is found from the name and the GL texture from its number, so the
// record is cleared last. The cleared name frees the slot, while tr.numImages keeps its value.
void R_FreeImage(renderImage_t *image)
{
	R_GhostImageFreed(image);
	if (image->textureNumber && zglDeleteTextures) {
		const GLuint texnum = (GLuint)image->textureNumber;
		zglDeleteTextures(1, &texnum);
	}
	R_DeleteImageFromHash(image);
	memset(image, 0, sizeof(*image));
}

renderImage_t *R_CreateImage(const char *name, const byte *pic, int width, int height, int mipmap,
                             int allowPicmip, int force32bit, int hasAlpha, int glWrapClampMode)
{
	// The comparison includes equality to leave room for the closing zero. ERR_DROP does not come
	// back here.
	if (strlen(name) >= sizeof(tr.images[0].name)) {
		ri.Error(ERR_DROP, "R_CreateImage: \"%s\" is too long\n", name);
	}
	if (tr.numImages == MAX_DRAWIMAGES) {
		ri.Error(ERR_DROP, "R_CreateImage: MAX_DRAWIMAGES hit\n");
	}
	int slot = 0;
	// Takes the first freed slot before growing the array, so image pointers stay valid but a
	// freed one may later describe another image.
	while (slot < tr.numImages && tr.images[slot].name[0]) {
		slot++;
	}
	if (slot == tr.numImages) {
		tr.numImages++;
	}
	renderImage_t *image = &tr.images[slot];
	memset(image, 0, sizeof(*image));
	Q_strncpyz(image->name, name, sizeof(image->name));
	image->width = width;
	image->height = height;
	image->mipmap = mipmap;
	image->allowPicmip = allowPicmip;
	image->force32bit = force32bit;
	image->glWrapClampMode = glWrapClampMode;
	image->lightmapD = !strncmp(name, "*lightmapD", 10);
	// Derived from the slot, so it is unique among live images and not 0: slot 5 gets 1029.
	image->textureNumber = 1024 + slot;
	// With multitexturing, names starting with *lightmap go to the second texture unit. The unit
	// must be selected before GL_Bind, because each unit has its own binding.
	image->TMU = zglActiveTextureARB && !strncmp(name, "*lightmap", 9) ? 1 : 0;

	if (zglActiveTextureARB) {
		GL_SelectTexture(image->TMU);
	}
	GL_Bind(image);
	R_UploadImage(image, pic, width, height, hasAlpha);
	zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLfloat)glWrapClampMode);
	zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLfloat)glWrapClampMode);
	zglBindTexture(GL_TEXTURE_2D, 0);
	glState.currentTextures[glState.currentTmu] = -1;  // the next GL_Bind binds again
	if (image->TMU == 1) {
		GL_SelectTexture(0);
	}

	const int hash = R_ImageHash(name);
	image->next = imageHashTable[hash];
	imageHashTable[hash] = image;
	image->registrationSequence = r_sequencenumber;
	return image;
}

// Looks the name up with case and falls back to loading the file. The first request fixes an
// image's parameters: a later one with other values gets the same image, with a warning unless it
// is *white.
renderImage_t *R_FindImageFile(const char *name, int mipmap, int allowPicmip, int force32bit, int glWrapClampMode)
{
	if (!name) {
		return nullptr;
	}
	for (renderImage_t *image = imageHashTable[R_ImageHash(name)]; image; image = image->next) {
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
		// Renewing the stamp keeps the image through the next R_FreeUnusedImages; the permanent
		// mark of -1 must not be overwritten.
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
	// The pixels go by a drop error in the upload too.
	struct picture_t {
		byte *pixels;
		~picture_t() { ri.Free(pixels); }
	} picture = {pic};
	renderImage_t *image =
	    R_CreateImage(name, pic, width, height, mipmap, allowPicmip, force32bit, hasAlpha, glWrapClampMode);
	const size_t len = strlen(name);
	// LoadGHOST could not know the image, which exists from R_CreateImage on, so the two are
	// joined here by name.
	if (len > 4 && !strcmp(name + len - 4, ".gst")) {
		R_SetGhostImage(name, image);
	}
	return image;
}

// Frees the image and loads it again under its name. The pointer passed in must not be used
// afterwards: the new image may sit in another slot, and the result is null if the file cannot be
// loaded.
renderImage_t *R_RefreshImageFile(renderImage_t *image, int mipmap, int allowPicmip, int force32bit,
                                  int glWrapClampMode)
{
	if (!image) {
		return nullptr;
	}
	char name[MAX_QPATH];
	// Copied first, because R_FreeImage clears the record that holds the name.
	Q_strncpyz(name, image->name, sizeof(name));
	for (renderImage_t *old = imageHashTable[R_ImageHash(name)]; old; old = old->next) {
		if (!strcmp(old->name, name)) {
			R_FreeImage(old);
			// Stopping here is required, since the freed record's next link has been cleared.
			break;
		}
	}
	return R_FindImageFile(name, mipmap, allowPicmip, force32bit, glWrapClampMode);
}

//
// Fog, built-ins, colour mappings
//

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
	// By now s lies between 0 and 1, so the index stays within the 256 entries.
	return tr.fogTable[(int)(s * 255)];
}

// Must run before R_InitImages, which builds the fog image from this table without filling it. The
// square root makes fog thicken quickly at first: entry 64 is already about 0.5.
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
			// Draws the four edges of a 16 x 16 square in white over the dark fill.
			data[0][x][k] = data[15][x][k] = data[x][0][k] = data[x][15][k] = 255;
		}
	}
	// The default image is packed 16 wide.
	byte packed[16 * 16 * 4];
	for (int y = 0; y < 16; y++) {
		// Rows in data are 128 bytes apart and the upload expects 64, so the left half of each is
		// copied together. The images below that pass data directly are one colour or the full 32
		// wide.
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
			// The centre falls between texels, so d is at least 0.5 and the division is defined.
			// Values of 74 or less become 0, which blackens the outermost texels (about 66 at the
			// middle of an edge) so that clamping does not smear light outwards.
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
			// The fog strength goes into alpha over white, sampled at texel centres.
			p[3] = R_FloatToColorByte(255 * R_FogFactor((x + 0.5f) / 256, (y + 0.5f) / 32));
		}
	}
	tr.fogImage = R_CreateImage("*fog", fog, 256, 32, qfalse, qfalse, qfalse, qtrue, GL_CLAMP);
	ri.Hunk_FreeTempMemory(fog);
	// Built-ins outlive every registration.
	for (renderImage_t *image : {tr.defaultImage, tr.whiteImage, tr.identityLightImage, tr.scratchImage,
	                             tr.dlightImage, tr.fogImage}) {
		image->registrationSequence = -1;
	}
	// Set with no texture bound: the fog image keeps GL's own border.
	static const GLfloat borderColor[4] = {1, 1, 1, 1};
	zglTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, borderColor);
}

void R_SetColorMappings(void)
{
	int bits = r_overBrightBits->integer;
	// Overbright darkens the scene and relies on the display ramp to brighten it again, so without
	// hardware gamma in fullscreen it is off.
	if (!glConfig.hardwareGamma || !glConfig.fullscreen) {
		bits = 0;
	}
	const int most = glConfig.colorBits <= 16 ? 1 : 2;
	bits = bits > most ? most : bits < 0 ? 0 : bits;
	tr.overbrightBits = bits;
	// One overbright bit gives 0.5 and a byte of 127; two bits give 0.25 and 63.
	tr.identityLight = 1.0f / (float)(1 << bits);
	tr.identityLightByte = (int)(255 * tr.identityLight);

	// A value that is no number goes back to the default.
	if (r_intensity->value <= 1 || !std::isfinite(r_intensity->value)) {
		ri.Cvar_Set("r_intensity", "1");
	}
	if (!std::isfinite(r_gamma->value)) {
		ri.Cvar_Set("r_gamma", "1");
	} else if (r_gamma->value < 0.5f) {
		ri.Cvar_Set("r_gamma", "0.5");
	} else if (r_gamma->value > 3.0f) {
		ri.Cvar_Set("r_gamma", "3.0");
	}
	const float g = r_gamma->value;
	s_lightScale = (!glConfig.hardwareGamma && g != 1) || r_intensity->value != 1;
	for (int i = 0; i < 256; i++) {
		// With a gamma of 2, entry 64 becomes 128; one overbright bit doubles that to 256, which
		// is clamped to 255.
		int v = g == 1 ? i : R_SaturateToInt(255 * pow(i / 255.0f, 1.0f / g) + 0.5f);
		v <<= bits;
		s_gammatable[i] = (byte)(v > 255 ? 255 : v < 0 ? 0 : v);
		// Intensity is at least 1 here, so only the upper end needs a clamp: 200 at 1.5 gives 300,
		// stored as 255.
		const int n = R_SaturateToInt(i * r_intensity->value);
		s_intensitytable[i] = (byte)(n > 255 ? 255 : n);
	}
	if (glConfig.hardwareGamma) {
		GLimp_SetGamma(s_gammatable, s_gammatable, s_gammatable);
	}
}

// The length is in bytes, and each byte goes through the table, so a buffer with alpha would have
// its alpha changed too.
void R_GammaCorrect(byte *buffer, int length)
{
	for (int i = 0; i < length; i++) {
		buffer[i] = s_gammatable[buffer[i]];
	}
}

// The order is fixed: uploads read the two cvars, and the built-in images need the colour tables
// and tr.identityLightByte. The table is cleared without deleting GL textures, so earlier images
// must go through R_DeleteTextures first.
void R_InitImages(void)
{
	r_roundImagesDown = ri.Cvar_Get("r_roundImagesDown", "1", CVAR_ARCHIVE | CVAR_LATCH);
	r_simpleMipMaps = ri.Cvar_Get("r_simpleMipMaps", "1", CVAR_ARCHIVE | CVAR_LATCH);
	memset(imageHashTable, 0, sizeof(imageHashTable));
	memset(tr.images, 0, sizeof(tr.images));
	tr.numImages = 0;
	R_SetColorMappings();
	R_CreateBuiltinImages();
}

void R_DeleteTextures(void)
{
	for (int i = 0; i < tr.numImages; i++) {
		if (tr.images[i].name[0]) {
			R_FreeImage(&tr.images[i]);
		}
	}
	memset(imageHashTable, 0, sizeof(imageHashTable));
	memset(tr.images, 0, sizeof(tr.images));
	tr.numImages = 0;
	glState.currentTextures[0] = glState.currentTextures[1] = 0;
	// Without GL entry points the records are still cleared, but no binding can be reset.
	if (!zglBindTexture) {
		return;
	}
	if (zglActiveTextureARB) {
		// Clears the second unit first so that the first is the selected one at the end.
		GL_SelectTexture(1);
		zglBindTexture(GL_TEXTURE_2D, 0);
		GL_SelectTexture(0);
	}
	zglBindTexture(GL_TEXTURE_2D, 0);
}

// Frees images whose stamp is from an earlier registration, so it belongs after the new one has
// asked for all it needs. Slots already free and the built-ins marked -1 are passed over.
void R_FreeUnusedImages(void)
{
	for (int i = 0; i < tr.numImages; i++) {
		renderImage_t *image = &tr.images[i];
		if (image->name[0] && image->registrationSequence != r_sequencenumber && image->registrationSequence != -1) {
			R_FreeImage(image);
		}
	}
}

int R_SumOfUsedImages(void)
{
	int total = 0;
	for (int i = 0; i < tr.numImages; i++) {
		// Counts base-level texels of images bound in the current frame. A freed slot adds
		// nothing, because its sizes were cleared.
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
		// The small numbers are GL's old component counts, of which R_InternalFormat returns 3 and
		// 4 when it leaves the exact storage to the driver.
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
