// Images from files drawn by Mesa: every kind of picture the loader reads
// shows its texels where they belong, and gamma reaches mipmapped texels.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "renderer/sdl_video.h"
#include "tests/support/print_capture.h"
#include "tests/support/renderer_imports.h"

using namespace vexltest;

namespace {

class GlImageTest : public testing::Test {
protected:
	RendererTestEnv env;
	const refexport_t *exports = nullptr;
	glconfig_t config{};

	void SetUp() override
	{
		GLimp_SetVideoCalls(nullptr);
		Cvar_Set("r_fullscreen", "0");
		Cvar_Set("r_ignoreGLErrors", "0");
		Cvar_Set("r_mode", "3");
		// Eight bits a channel, so that texels keep their exact values.
		Cvar_Set2("r_texturebits", "32", qtrue);
		const refimport_t imports = RendererImports();
		exports = GetRefAPI(REF_API_VERSION, &imports);
		ASSERT_NE(exports, nullptr);
		exports->BeginRegistration(&config);
	}
	void TearDown() override
	{
		Cvar_Set2("r_gamma", "1", qtrue);
		Cvar_Set2("r_texturebits", "0", qtrue);
		if (exports) {
			exports->Shutdown(1);
		}
	}
	void Write(const std::string &name, const std::string &args)
	{
		const fs::path path = env.Root() / "base" / BASEGAME / name;
		const CommandResult r = RunCommand(FixtureWriter("tga.py") + " " + ShellQuote(path.string()) + " " + args);
		ASSERT_EQ(r.status, 0) << r.output;
	}
	// Draws the image on a 200 x 200 quad at the top left, nearest texels,
	// and returns the colour at the centre of each of its 2 x 2 texels,
	// top row first.
	std::array<std::array<GLubyte, 3>, 4> Draw(renderImage_t *image)
	{
		exports->BeginFrame(STEREO_CENTER);
		R_SyncRenderThread();
		zglMatrixMode(GL_PROJECTION);
		zglLoadIdentity();
		zglOrtho(0, 640, 480, 0, 0, 1);
		zglMatrixMode(GL_MODELVIEW);
		zglLoadIdentity();
		for (GLenum cap : {GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_ALPHA_TEST}) {
			zglDisable(cap);
		}
		zglEnable(GL_TEXTURE_2D);
		zglBindTexture(GL_TEXTURE_2D, image->textureNumber);
		zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		zglTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
		zglColor4f(1, 1, 1, 1);
		zglBegin(GL_QUADS);
		zglTexCoord2f(0, 0);
		zglVertex2f(0, 0);
		zglTexCoord2f(1, 0);
		zglVertex2f(200, 0);
		zglTexCoord2f(1, 1);
		zglVertex2f(200, 200);
		zglTexCoord2f(0, 1);
		zglVertex2f(0, 200);
		zglEnd();
		std::array<std::array<GLubyte, 3>, 4> texels{};
		const int centres[4][2] = {{50, 50}, {150, 50}, {50, 150}, {150, 150}};
		for (int i = 0; i < 4; i++) {
			GLubyte rgba[4];
			zglReadPixels(centres[i][0], 480 - 1 - centres[i][1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
			texels[i] = {rgba[0], rgba[1], rgba[2]};
		}
		EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
		exports->EndFrame(nullptr, nullptr);
		glState.currentTextures[0] = glState.currentTextures[1] = -1;
		return texels;
	}
};

TEST_F(GlImageTest, EveryKindOfPictureShowsItsTexels)
{
	const std::string pixels = " --pixels '200,10,10,255;10,200,10,128;10,10,200,255;250,250,20,255'";
	const std::array<std::array<GLubyte, 3>, 4> colours = {{{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {250, 250, 20}}};
	const std::array<std::array<GLubyte, 3>, 4> greys = {{{200, 200, 200}, {10, 10, 10}, {10, 10, 10}, {250, 250, 250}}};
	struct Case {
		const char *file, *args;
		bool grey;
	};
	const Case cases[] = {
	    {"t2_24.tga", "2 24 2 2 0,0,0,0", false}, {"t2_32.tga", "2 32 2 2 0,0,0,0", false},
	    {"t3_8.tga", "3 8 2 2 0,0,0,0", true},    {"t10_24.tga", "10 24 2 2 0,0,0,0", false},
	    {"t10_32.tga", "10 32 2 2 0,0,0,0", false}, {"raw.ftx", "raw 32 2 2 0,0,0,0", false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.file);
		Write(c.file, c.args + pixels);
		std::string name = c.file;
		name.replace(name.size() - 3, 3, "tga");  // the raw image stands for its TGA name
		renderImage_t *image = R_FindImageFile(name.c_str(), 0, 0, 0, GL_CLAMP);
		ASSERT_NE(image, nullptr);
		const auto texels = Draw(image);
		for (int i = 0; i < 4; i++) {
			const std::array<GLubyte, 3> &want = c.grey ? greys[i] : colours[i];
			for (int k = 0; k < 3; k++) {
				EXPECT_NEAR(texels[i][k], want[k], 2) << "texel " << i << " channel " << k;
			}
		}
	}
}

TEST_F(GlImageTest, GammaReachesMipmappedTexels)
{
	// Without device gamma the table is applied to the texels themselves.
	glConfig.hardwareGamma = 0;
	Cvar_Set2("r_gamma", "2", qtrue);
	R_SetColorMappings();
	Write("g.tga", "2 24 2 2 64,64,64,255");
	renderImage_t *image = R_FindImageFile("g.tga", 1, 0, 0, GL_REPEAT);
	ASSERT_NE(image, nullptr);
	for (const auto &texel : Draw(image)) {
		EXPECT_NEAR(texel[0], 128, 2);  // (int)(255 x (64 / 255)^0.5 + 0.5)
	}
}

}  // namespace
