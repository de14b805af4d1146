// The renderer started through its export table on a real X server: frames
// through the command list, the back end's clears and swap, overdraw
// counting and screenshots read back from GL.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "renderer/sdl_video.h"
#include "tests/support/print_capture.h"
#include "tests/support/renderer_imports.h"

using namespace vexltest;

namespace {

// Width and height stay 0 when the file is absent or shorter than a header, so a caller's size
// check fails before it indexes pixels.
struct Tga {
	int width = 0, height = 0;
	std::vector<unsigned char> pixels;  // blue, green, red; bottom row first
	size_t fileSize = 0;
};

// The header checks are EXPECT, not ASSERT, because a fatal assertion can only return from a void
// function; a wrong type or depth is reported and the pixels are still handed back.
Tga ReadTga(const fs::path &path)
{
	std::ifstream in(path, std::ios::binary);
	std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	Tga tga;
	tga.fileSize = bytes.size();
	if (bytes.size() < 18) {
		return tga;
	}
	EXPECT_EQ(bytes[2], 2);
	EXPECT_EQ(bytes[16], 24);
	// Sizes are stored low byte first: 640 is the bytes 128 and 2, and 128 | 2 << 8 gives 640.
	tga.width = bytes[12] | bytes[13] << 8;
	tga.height = bytes[14] | bytes[15] << 8;
	// Everything past the 18-byte header counts as pixels, so an image ID or a footer would show
	// up as a wrong pixel count.
	tga.pixels.assign(bytes.begin() + 18, bytes.end());
	return tga;
}

class GlFrameTest : public testing::Test {
protected:
	RendererTestEnv env;
	const refexport_t *exports = nullptr;
	glconfig_t config{};

	// The cvars are set before BeginRegistration so that the window opens with them. A null table
	// ends the start early and leaves exports null, which TearDown checks before it shuts anything
	// down.
	void Start(const char *mode = "3")
	{
		exports = nullptr;
		GLimp_SetVideoCalls(nullptr);
		Cvar_Set("r_fullscreen", "0");
		Cvar_Set("r_ignoreGLErrors", "0");
		Cvar_Set("r_stencilbits", "8");
		Cvar_Set("r_mode", mode);
		const refimport_t imports = RendererImports();
		exports = GetRefAPI(REF_API_VERSION, &imports);
		ASSERT_NE(exports, nullptr);
		exports->BeginRegistration(&config);
	}
	void SetUp() override { Start(); }
	void TearDown() override
	{
		StopPrintCapture();
		if (exports) {
			exports->Shutdown(1);
		}
	}
	fs::path Out(const char *name) const { return env.OutputGameDir() / name; }
	static void Run(const char *command)
	{
		Cmd_ExecuteString(command);
	}
	// The clear is confined to the rectangle only while the scissor test is enabled, which this
	// does not do itself. y counts up from the window's bottom, and the scissor box and clear
	// colour stay changed afterwards.
	static void FillRect(int x, int y, int w, int h, float r, float g, float b)
	{
		zglScissor(x, y, w, h);
		zglClearColor(r, g, b, 1);
		zglClear(GL_COLOR_BUFFER_BIT);
	}
};

TEST_F(GlFrameTest, ClearedFrameReadsBackBeforeTheSwap)
{
	EXPECT_NE(strstr(exports->GetGraphicsInfo(), "GL_RENDERER: llvmpipe"), nullptr);
	Cvar_Set("r_clear", "1");
	exports->BeginFrame(STEREO_CENTER);
	R_SyncRenderThread();  // the draw-buffer command and its clear
	// Read before EndFrame, since the back buffer's contents are undefined once it has been
	// swapped.
	Run("screenshot t");
	exports->EndFrame(nullptr, nullptr);
	EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);

	const Tga tga = ReadTga(Out("screenshots/t.tga"));
	ASSERT_EQ(tga.width, 640);
	ASSERT_EQ(tga.height, 480);
	ASSERT_EQ(tga.fileSize, 640u * 480 * 3 + 18);
	// The first pixel, the start of row 120 (320 * 240 / 640) and the last pixel; the bytes are
	// blue, green, red, so the expected clear colour is red 255, green 0, blue 128.
	for (size_t at : {size_t(0), size_t(320 * 240 * 3), tga.pixels.size() - 3}) {
		EXPECT_NEAR(tga.pixels[at + 0], 128, 2);
		EXPECT_NEAR(tga.pixels[at + 1], 0, 2);
		EXPECT_NEAR(tga.pixels[at + 2], 255, 2);
	}
}

TEST_F(GlFrameTest, ResampledShotAveragesTwelveSamples)
{
	exports->BeginFrame(STEREO_CENTER);
	// Queued commands have to run before the direct GL calls below, or they would take effect
	// after them.
	R_SyncRenderThread();
	// Four quadrants, split off the middle so that the samples straddle.
	const int splitX = 250, splitY = 190;
	// Red, green, blue, in the order of the fills below: add 2 for the upper half and 1 for the
	// right half.
	const unsigned char colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
	FillRect(0, 0, splitX, splitY, 1, 0, 0);
	FillRect(splitX, 0, 640 - splitX, splitY, 0, 1, 0);
	FillRect(0, splitY, splitX, 480 - splitY, 0, 0, 1);
	FillRect(splitX, splitY, 640 - splitX, 480 - splitY, 1, 1, 1);
	zglScissor(0, 0, 640, 480);
	Run("screenshot t 64 48");
	exports->EndFrame(nullptr, nullptr);

	const Tga tga = ReadTga(Out("screenshots/t.tga"));
	ASSERT_EQ(tga.width, 64);
	ASSERT_EQ(tga.height, 48);
	ASSERT_EQ(tga.pixels.size(), 64u * 48 * 3);
	std::vector<unsigned char> expected;
	for (int i = 0; i < 48; i++) {
		for (int j = 0; j < 64; j++) {
			int sum[3] = {};
			for (int k = 0; k < 3; k++) {
				// Each output pixel takes 3 rows by 4 columns of its 10 x 10 block, with positions
				// truncated: for i = 0 and j = 0, rows 0, 3, 6 and columns 0, 2, 5, 7. The
				// comparison is exact, so the rounding matters here.
				const int row = (int)(480 / (3.0f * 48) * (3 * i + k));
				for (int l = 0; l < 4; l++) {
					const int col = (int)(640 / (4.0f * 64) * (4 * j + l));
					const unsigned char *c = colours[(row >= splitY) * 2 + (col >= splitX)];
					for (int ch = 0; ch < 3; ch++) {
						sum[ch] += c[ch];
					}
				}
			}
			// The sums are in red, green, blue order and the file's pixels in reverse. Twelve
			// samples of 255 make 3060, which divides back to 255.
			expected.insert(expected.end(), {(unsigned char)(sum[2] / 12), (unsigned char)(sum[1] / 12),
			                                 (unsigned char)(sum[0] / 12)});
		}
	}
	EXPECT_EQ(tga.pixels, expected);
}

TEST_F(GlFrameTest, OneFullScreenQuadIsOneDepthComplexity)
{
	Cvar_Set("r_measureOverdraw", "1");
	Cvar_Set("r_speeds", "1");
	exports->BeginFrame(STEREO_CENTER);
	R_SyncRenderThread();
	zglClear(GL_STENCIL_BUFFER_BIT);
	zglMatrixMode(GL_PROJECTION);
	zglLoadIdentity();
	// One unit is one pixel, so the quad touches each of the 640 * 480 pixels once and the average
	// is 1.00.
	zglOrtho(0, 640, 480, 0, 0, 1);
	zglMatrixMode(GL_MODELVIEW);
	zglLoadIdentity();
	zglBegin(GL_QUADS);
	zglVertex2f(0, 0);
	zglVertex2f(640, 0);
	zglVertex2f(640, 480);
	zglVertex2f(0, 480);
	zglEnd();
	exports->EndFrame(nullptr, nullptr);  // counted at the swap, reported next frame
	StartPrintCapture();
	exports->BeginFrame(STEREO_CENTER);
	exports->EndFrame(nullptr, nullptr);
	EXPECT_NE(captured.find(" mtex 1.00 dc\n"), std::string::npos) << captured;
}

TEST_F(GlFrameTest, HostileShotNamesAndSizesWriteNothing)
{
	struct Case {
		const char *command;
		const char *message;
	};
	const Case cases[] = {
	    {"screenshot ../x", "ScreenShot: refusing the name \"../x\"\n"},
	    {"screenshot /tmp/x", "ScreenShot: refusing the name \"/tmp/x\"\n"},
	    {"screenshot \"x;quit\"", "ScreenShot: refusing the name \"x;quit\"\n"},
	    {"screenshot x -1 48", "ScreenShot: size -1 x 48 out of range (1..8192)\n"},
	    {"screenshot x 100000 100000", "ScreenShot: size 100000 x 100000 out of range (1..8192)\n"},
	    {"screenshot levelshot", "levelshot: no world loaded\n"},
	};
	for (const Case &c : cases) {
		StartPrintCapture();
		Run(c.command);
		EXPECT_EQ(captured, c.message) << c.command;
	}
	EXPECT_FALSE(fs::exists(env.Root() / "x.tga"));
	// No folder may appear either: a refused shot must stop before any directory is made.
	EXPECT_FALSE(fs::exists(Out("screenshots")));
	EXPECT_FALSE(fs::exists(Out("levelshots")));

	// A name with a folder keeps it, but is always written as a picture.
	Run("screenshot main/autoexec.cfg");
	EXPECT_FALSE(fs::exists(Out("main/autoexec.cfg")));
	EXPECT_EQ(fs::file_size(Out("main/autoexec.cfg.tga")), 640u * 480 * 3 + 18);
}

TEST_F(GlFrameTest, NumberedShotsFollowTheFirstFreeNumber)
{
	// Shots already taken are found where the file system reads.
	const fs::path taken = env.Root() / "user" / BASEGAME / "screenshots";
	fs::create_directories(taken);
	for (const char *name : {"shot0000.tga", "shot0001.tga"}) {
		std::ofstream(taken / name) << "x";
	}
	// Static, so that the lambda below can reach it without a capture.
	static std::vector<std::string> shown;
	Cmd_AddCommand("centerprint", [] { shown.push_back(Cmd_Argv(1)); });
	Run("screenshot");
	// The next shot is still 0003: the search carries on from the last number instead of filling
	// the gap.
	fs::remove(taken / "shot0001.tga");  // not looked at again
	Run("screenshot silent");
	Cmd_RemoveCommand("centerprint");
	EXPECT_TRUE(fs::exists(Out("screenshots/shot0002.tga")));
	EXPECT_TRUE(fs::exists(Out("screenshots/shot0003.tga")));
	EXPECT_FALSE(fs::exists(Out("screenshots/shot0000.tga")));
	// One message for two shots, as the silent one announces nothing.
	EXPECT_EQ(shown, std::vector<std::string>{"Wrote screenshots/shot0002.tga"});
}

TEST_F(GlFrameTest, OddWidthWindowShotsStayInsideTheirBuffer)
{
	exports->Shutdown(1);
	Cvar_Set("r_customwidth", "322");
	Cvar_Set("r_customheight", "242");
	Start("-1");
	Run("screenshot odd");
	// A row is 322 * 3 = 966 bytes, not a multiple of 4. GL's default pack alignment would pad it
	// to 968, 484 bytes more over 242 rows than the tightly packed picture holds.
	EXPECT_EQ(fs::file_size(Out("screenshots/odd.tga")), 322u * 242 * 3 + 18);
}

}  // namespace
