// The image table on the recording GL: upload sizes, mip levels and internal
// formats, light scaling, built-in pixels, the name chains and the table's
// limit, raw images before TGA files, freeing and the listing.
#include <string>
#include <vector>

#include "renderer/tr_image.h"
#include "tests/renderer/started_renderer.h"

using namespace vexltest;

namespace {

class ImageTest : public StartedRenderer {
protected:
	void SetUp() override
	{
		StartedRenderer::SetUp();
		glRec.uploads.clear();
	}
	void TearDown() override
	{
		ResetCvars();
		StartedRenderer::TearDown();
	}
	static void ResetCvars()
	{
		for (const char *name : {"r_roundImagesDown", "r_simpleMipMaps"}) {
			Cvar_Set2(name, "1", qtrue);
		}
		for (const char *name : {"r_picmip", "r_colorMipLevels", "r_texturebits"}) {
			Cvar_Set2(name, "0", qtrue);
		}
		Cvar_Set2("r_colorbits", "16", qtrue);
		Cvar_Set2("r_gamma", "1", qtrue);
	}
	static std::vector<byte> Solid(int width, int height, std::vector<byte> rgba)
	{
		std::vector<byte> pixels;
		for (int i = 0; i < width * height; i++) {
			pixels.insert(pixels.end(), rgba.begin(), rgba.end());
		}
		return pixels;
	}
	// Creates an image of one colour and returns it; its uploads are in glRec.
	static renderImage_t *Create(const char *name, int width, int height, int mipmap, int allowPicmip = 0,
	                             std::vector<byte> rgba = {10, 20, 30, 255}, int hasAlpha = 0, int force32bit = 0)
	{
		glRec.uploads.clear();
		const std::vector<byte> pixels = Solid(width, height, rgba);
		return R_CreateImage(name, pixels.data(), width, height, mipmap, allowPicmip, force32bit, hasAlpha,
		                     GL_REPEAT);
	}
	static std::string Sizes()
	{
		std::string out;
		for (const GlRecorder::Upload &u : glRec.uploads) {
			out += (out.empty() ? "" : " ") + std::to_string(u.width) + "x" + std::to_string(u.height);
		}
		return out;
	}
	void WriteTga(const std::string &name, const std::string &args)
	{
		Run(FixtureWriter("tga.py") + " " + ShellQuote((Game() / name).string()) + " " + args);
	}
};

TEST_F(ImageTest, UploadSizesAndMipLevels)
{
	struct Case {
		const char *cvars;  // name value pairs, forced
		int width, height, mipmap, allowPicmip;
		const char *uploads;
	};
	const Case cases[] = {
	    {"r_roundImagesDown 1", 300, 200, 0, 0, "256x128"},
	    {"r_roundImagesDown 0", 300, 200, 0, 0, "512x256"},
	    {"r_picmip 2", 256, 256, 0, 1, "64x64"},
	    {"r_picmip 2", 256, 256, 0, 0, "256x256"},
	    {"", 64, 64, 1, 0, "64x64 32x32 16x16 8x8 4x4 2x2 1x1"},
	    {"r_picmip 9", 64, 16, 1, 1, "1x1"},
	    // The column tables are as wide as the output.
	    {"r_roundImagesDown 0", 2000, 1, 0, 0, "2048x1"},
	    // A side of 1 is halved along its length by either filter.
	    {"r_simpleMipMaps 0", 1, 64, 1, 0, "1x64 1x32 1x16 1x8 1x4 1x2 1x1"},
	    {"r_simpleMipMaps 0", 4, 2, 1, 0, "4x2 2x1 1x1"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.cvars) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
		Cmd_TokenizeString(c.cvars);
		for (int i = 0; i + 1 < Cmd_Argc(); i += 2) {
			Cvar_Set2(Cmd_Argv(i), Cmd_Argv(i + 1), qtrue);
		}
		renderImage_t *image = Create("sized", c.width, c.height, c.mipmap, c.allowPicmip);
		EXPECT_EQ(Sizes(), c.uploads);
		EXPECT_EQ(image->width, c.width);
		EXPECT_EQ(image->uploadWidth, glRec.uploads[0].width);
		EXPECT_EQ(image->uploadHeight, glRec.uploads[0].height);
		// A single colour stays that colour through resampling and mipmaps.
		for (const GlRecorder::Upload &u : glRec.uploads) {
			ASSERT_EQ(u.pixels.size(), (size_t)u.width * u.height * 4);
			EXPECT_EQ(u.pixels, Solid(u.width, u.height, {10, 20, 30, 255})) << u.width << "x" << u.height;
		}
		R_FreeImage(image);
		ResetCvars();
	}
}

TEST_F(ImageTest, ResamplingAndFilteredMipsWeighTheirTexels)
{
	// 3 x 1 to 4 x 1: source columns (0,0) (0,1) (1,2) (2,2).
	const byte in[3 * 4] = {0, 0, 0, 0, 100, 100, 100, 100, 200, 200, 200, 200};
	byte out[4 * 4];
	R_ResampleImage(in, 3, 1, out, 4, 1);
	EXPECT_EQ(std::vector<byte>({out[0], out[4], out[8], out[12]}), std::vector<byte>({0, 50, 150, 200}));

	// The filtered level 1 of a 4 x 4 checker with one bright texel.
	Cvar_Set2("r_simpleMipMaps", "0", qtrue);
	std::vector<byte> pixels = Solid(4, 4, {0, 0, 0, 0});
	pixels[0] = 144;  // texel (0, 0), red
	glRec.uploads.clear();
	R_CreateImage("filtered", pixels.data(), 4, 4, 1, 0, 0, 1, GL_REPEAT);
	ASSERT_EQ(Sizes(), "4x4 2x2 1x1");
	// Output (0, 0) weighs source (0, 0) by 4 of 36; (1, 1) reaches it by
	// wrapping, with weight 1.
	EXPECT_EQ(glRec.uploads[1].pixels[0], 16);
	EXPECT_EQ(glRec.uploads[1].pixels[12], 4);
	EXPECT_EQ(glRec.uploads[1].pixels[4], 8);
}

TEST_F(ImageTest, ColouredMipLevelsAndLightScaling)
{
	Cvar_Set2("r_colorMipLevels", "1", qtrue);
	Create("tinted", 4, 4, 1, 0, {100, 100, 100, 255});
	ASSERT_EQ(glRec.uploads.size(), 3u);
	EXPECT_EQ(glRec.uploads[0].pixels[0], 100);
	// Level 1 with red at half: (100 x 127 + 255 x 128) >> 9, green without red.
	EXPECT_EQ(glRec.uploads[1].pixels[0], (100 * 127 + 255 * 128) >> 9);
	EXPECT_EQ(glRec.uploads[1].pixels[1], (100 * 127) >> 9);
	EXPECT_EQ(glRec.uploads[1].pixels[3], 255);
	Cvar_Set2("r_colorMipLevels", "0", qtrue);

	// Without device gamma, a mipmapped texel takes the gamma table's value;
	// a plain one of the right size is uploaded as it is.
	glConfig.hardwareGamma = 0;
	Cvar_Set2("r_gamma", "2", qtrue);
	R_SetColorMappings();
	Create("lit", 2, 2, 1, 0, {64, 64, 64, 64});
	EXPECT_EQ(glRec.uploads[0].pixels, Solid(2, 2, {128, 128, 128, 64}));
	Create("plain", 2, 2, 0, 0, {64, 64, 64, 64});
	EXPECT_EQ(glRec.uploads[0].pixels, Solid(2, 2, {64, 64, 64, 64}));
	// Reduced by picmip, a plain image takes gamma only.
	Cvar_Set2("r_picmip", "1", qtrue);
	Create("picked", 2, 2, 0, 1, {64, 64, 64, 64});
	EXPECT_EQ(glRec.uploads[0].pixels, Solid(1, 1, {128, 128, 128, 64}));
	Cvar_Set2("r_gamma", "1", qtrue);
	R_SetColorMappings();
}

// Gamma and intensity that are no numbers go back to their defaults; a huge
// intensity saturates every texel but black.
TEST_F(ImageTest, NonFiniteGammaAndIntensityAreRefused)
{
	glConfig.hardwareGamma = 0;
	struct Case {
		const char *gamma, *intensity;
		float gammaAfter, intensityAfter;
		int lit;  // what a mipmapped texel of 64 uploads as
	};
	const Case cases[] = {
	    {"nan", "nan", 1, 1, 64}, {"inf", "-inf", 1, 1, 64}, {"1", "1e30", 1, 1e30f, 255}, {"2", "inf", 2, 1, 128},
	};
	for (const Case &c : cases) {
		Cvar_Set2("r_gamma", c.gamma, qtrue);
		Cvar_Set2("r_intensity", c.intensity, qtrue);
		R_SetColorMappings();
		EXPECT_FLOAT_EQ(Cvar_VariableValue("r_gamma"), c.gammaAfter) << c.gamma << " " << c.intensity;
		EXPECT_FLOAT_EQ(Cvar_VariableValue("r_intensity"), c.intensityAfter) << c.gamma << " " << c.intensity;
		Create("lit", 2, 2, 1, 0, {64, 64, 64, 64});
		EXPECT_EQ(glRec.uploads[0].pixels[0], c.lit) << c.gamma << " " << c.intensity;
	}
	Cvar_Set2("r_gamma", "1", qtrue);
	Cvar_Set2("r_intensity", "1", qtrue);
	R_SetColorMappings();
}

TEST_F(ImageTest, InternalFormats)
{
	struct Case {
		int hasAlpha, force32bit;
		const char *textureBits, *colorBits;
		int compression;
		const char *name;
		int format;
	};
	const Case cases[] = {
	    {1, 0, "16", "32", 0, "a", GL_RGBA4},
	    {1, 1, "16", "32", 0, "a", GL_RGBA8},
	    {1, 0, "32", "16", 0, "a", GL_RGBA8},
	    {1, 0, "0", "16", 0, "a", GL_RGBA4},
	    {1, 0, "0", "32", 0, "a", GL_RGBA8},
	    {1, 0, "0", "24", 0, "a", 4},
	    {0, 0, "16", "32", 0, "a", GL_RGB5},
	    {0, 1, "16", "32", 0, "a", 3},
	    {0, 0, "32", "16", 0, "a", GL_RGB8},
	    {0, 0, "0", "24", 0, "a", 3},
	    {0, 0, "32", "32", 1, "a", GL_RGB4_S3TC},
	    {0, 0, "32", "32", 1, "*lightmapD0", GL_RGB8},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.hasAlpha << c.force32bit << " " << c.textureBits << " " << c.colorBits
		                                << " " << c.compression << " " << c.name);
		Cvar_Set2("r_texturebits", c.textureBits, qtrue);
		Cvar_Set2("r_colorbits", c.colorBits, qtrue);
		glConfig.textureCompression = c.compression;
		renderImage_t *image = Create(c.name, 2, 2, 0, 0, {1, 2, 3, 4}, c.hasAlpha, c.force32bit);
		EXPECT_EQ(image->internalFormat, c.format);
		EXPECT_EQ(glRec.uploads[0].internalFormat, c.format);
		R_FreeImage(image);
	}
	glConfig.textureCompression = 0;
	// Lightmaps go to the second unit on a multitexture card.
	EXPECT_EQ(Create("*lightmap0", 2, 2, 0)->TMU, zglActiveTextureARB ? 1 : 0);
	EXPECT_EQ(Create("lightmap", 2, 2, 0)->TMU, 0);
}

TEST_F(ImageTest, BuiltInImagesAndFog)
{
	EXPECT_EQ(tr.images[0].name, std::string("*default"));
	for (renderImage_t *image : {tr.defaultImage, tr.whiteImage, tr.identityLightImage, tr.scratchImage,
	                             tr.dlightImage, tr.fogImage}) {
		EXPECT_EQ(image->registrationSequence, -1) << image->name;
	}
	// The start's own uploads, level 0 of each, in order.
	re->Shutdown(1);
	UseRecordingGL();
	const refimport_t imports = RendererImports();
	re = GetRefAPI(REF_API_VERSION, &imports);
	ASSERT_NE(re, nullptr);
	re->BeginRegistration(&config);
	std::vector<const GlRecorder::Upload *> levels;
	for (const GlRecorder::Upload &u : glRec.uploads) {
		if (u.level == 0) {
			levels.push_back(&u);
		}
	}
	ASSERT_GE(levels.size(), 6u);
	const std::vector<GLubyte> &def = levels[0]->pixels;
	EXPECT_EQ(def[0], 255);                          // the border
	EXPECT_EQ(def[(16 * 1 + 1) * 4], 32);            // inside
	EXPECT_EQ(def[(16 * 15 + 15) * 4 + 3], 255);     // the far corner
	EXPECT_EQ(levels[1]->pixels, Solid(8, 8, {255, 255, 255, 255}));
	const std::vector<GLubyte> &dlight = levels[4]->pixels;
	EXPECT_EQ(dlight[(32 * 16 + 16) * 4], 255);      // the middle
	EXPECT_EQ(dlight[0], 0);                         // the corner: 16000 / 480 is 33, under 75
	EXPECT_EQ(dlight[(32 * 16 + 4) * 4], 120);       // d = 11.5^2 + 0.5^2 = 132.5
	const std::vector<GLubyte> &fog = levels[5]->pixels;
	ASSERT_EQ(fog.size(), 256u * 32 * 4);
	for (int y : {0, 5, 31}) {
		for (int x : {0, 100, 255}) {
			EXPECT_EQ(fog[(y * 256 + x) * 4 + 3], (byte)(int)(255 * R_FogFactor((x + 0.5f) / 256, (y + 0.5f) / 32)));
		}
	}
	EXPECT_EQ(R_FogFactor(0.5f, 1.0f), 1.0f);
	EXPECT_EQ(R_FogFactor(0.5f, 1.0f / 64), 0.0f);
	EXPECT_EQ(R_FogFactor(1.0f / 1024, 1.0f), 0.0f);
	EXPECT_FLOAT_EQ(tr.fogTable[64], sqrtf(64 / 255.0f));
}

TEST_F(ImageTest, NamesChainsAndTheTableLimit)
{
	WriteTga("textures/a.tga", "2 24 2 2 1,1,1,255");
	WriteTga("TEXTURES/A.TGA", "2 24 2 2 2,2,2,255");
	renderImage_t *lower = R_FindImageFile("textures\\a.tga", 1, 1, 0, GL_REPEAT);
	renderImage_t *upper = R_FindImageFile("TEXTURES/A.TGA", 1, 1, 0, GL_REPEAT);
	ASSERT_NE(lower, nullptr);
	ASSERT_NE(upper, nullptr);
	EXPECT_NE(lower, upper);
	EXPECT_EQ(upper->next, lower);  // one chain, the newest first
	EXPECT_EQ(R_FindImageFile("textures\\a.tga", 1, 1, 0, GL_REPEAT), lower);

	// Reuse warns about the wrapping whatever the developer level; "*white"
	// never warns.
	StartPrintCapture();
	Cvar_Set("developer", "0");
	R_FindImageFile("textures\\a.tga", 1, 1, 0, GL_CLAMP);
	R_FindImageFile("*white", 1, 1, 1, GL_CLAMP);
	EXPECT_EQ(captured, "WARNING: reused image textures\\a.tga with mixed glWrapClampMode parm\n");

	// A freed record is listed empty and taken by the next image.
	const int slot = (int)(lower - tr.images);
	R_FreeImage(lower);
	EXPECT_EQ(upper->next, nullptr);
	Cmd_TokenizeString("imagelist");
	captured.clear();
	R_ImageList_f();
	char line[128];
	Com_sprintf(line, sizeof(line), "%4i:    0    0  no    0   ???? %4i  \n", slot, 0);
	EXPECT_NE(captured.find(line), std::string::npos) << captured;
	EXPECT_NE(captured.find("   0:   16   16  yes   0   RGB5 rept  *default\n"), std::string::npos) << captured;
	EXPECT_NE(captured.find("   5:  256   32  no    0   RGBA4clmp  *fog\n"), std::string::npos) << captured;
	EXPECT_EQ(Create("next", 1, 1, 0) - tr.images, slot);

	// 1536 records ever used: the next image is refused even with room below.
	while (tr.numImages < MAX_DRAWIMAGES) {
		Create(("n" + std::to_string(tr.numImages)).c_str(), 1, 1, 0);
	}
	R_FreeImage(&tr.images[100]);
	const RendererError full = RendererErrorOf([] { Create("one more", 1, 1, 0); });
	EXPECT_EQ(full.message, "R_CreateImage: MAX_DRAWIMAGES hit\n");
	const std::string longName(70, 'i');
	const RendererError longError = RendererErrorOf([&] { Create(longName.c_str(), 1, 1, 0); });
	EXPECT_EQ(longError.message, "R_CreateImage: \"" + longName + "\" is too long\n");
}

TEST_F(ImageTest, RawImagesComeFirstAndAreChecked)
{
	// The raw picture stands for the TGA of its name, whatever the case of
	// the extension asked for.
	WriteTga("x.tga", "2 24 2 2 1,1,1,255");
	WriteTga("x.ftx", "raw 32 2 2 0,0,0,0 --pixels '1,2,3,4;5,6,7,8;9,10,11,12;13,14,15,16'");
	renderImage_t *image = R_FindImageFile("x.TGA", 0, 0, 0, GL_REPEAT);
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(glRec.uploads.back().pixels,
	          std::vector<GLubyte>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
	EXPECT_EQ(image->internalFormat, GL_RGBA4);  // its alpha flag

	struct Case {
		const char *file, *args, *error;
	};
	const Case cases[] = {
	    {"wide", "raw 32 2147483647 1 1,2,3,4 --cut 100", "LoadRaw: file 'wide.ftx' has a bad size of 2147483647 x 1\n"},
	    {"neg", "raw 32 -4 4 1,2,3,4 --cut 100", "LoadRaw: file 'neg.ftx' has a bad size of -4 x 4\n"},
	    // Fits as it is, but not rounded up to 32768 x 32768.
	    {"round", "raw 32 20000 20000 1,2,3,4 --cut 100", "LoadRaw: file 'round.ftx' has a bad size of 20000 x 20000\n"},
	    {"tall", "raw 32 2147483647 2147483647 1,2,3,4 --cut 100",
	     "LoadRaw: file 'tall.ftx' has a bad size of 2147483647 x 2147483647\n"},
	    {"short", "raw 32 2 2 1,2,3,4 --cut 8", "LoadRaw: file 'short.ftx' is too short for its header\n"},
	    {"cut", "raw 32 64 64 1,2,3,4 --cut 1000", "LoadRaw: file 'cut.ftx' is shorter than its 64 x 64 pixels\n"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.file);
		WriteTga(std::string(c.file) + ".ftx", c.args);
		const RendererError e =
		    RendererErrorOf([&] { R_FindImageFile((std::string(c.file) + ".tga").c_str(), 0, 0, 0, GL_REPEAT); });
		EXPECT_EQ(e.message, c.error);
	}
	// A name too long for a record is never tried as a raw image.
	const std::string longName = std::string(66, 'l') + ".tga";
	EXPECT_EQ(R_FindImageFile(longName.c_str(), 0, 0, 0, GL_REPEAT), nullptr);
	// Other extensions load nothing.
	WriteTga("y.jpg", "2 24 2 2 1,1,1,255");
	EXPECT_EQ(R_FindImageFile("y.jpg", 0, 0, 0, GL_REPEAT), nullptr);
}

TEST_F(ImageTest, UnusedImagesGoAtTheEndOfARegistration)
{
	WriteTga("kept.tga", "2 24 2 2 1,1,1,255");
	WriteTga("dropped.tga", "2 24 2 2 1,1,1,255");
	renderImage_t *kept = R_FindImageFile("kept.tga", 0, 0, 0, GL_REPEAT);
	renderImage_t *dropped = R_FindImageFile("dropped.tga", 0, 0, 0, GL_REPEAT);
	re->EndRegistration();
	re->BeginRegistration(&config);
	EXPECT_EQ(R_FindImageFile("kept.tga", 0, 0, 0, GL_REPEAT), kept);
	re->EndRegistration();
	EXPECT_STREQ(kept->name, "kept.tga");
	EXPECT_STREQ(dropped->name, "");
	EXPECT_STREQ(tr.whiteImage->name, "*white");
	renderImage_t *again = R_FindImageFile("dropped.tga", 0, 0, 0, GL_REPEAT);
	EXPECT_EQ(again, dropped);  // the freed record, taken again
}

}  // namespace
