// The flare pass on the recording GL, its depth read answered by the test,
// and the lens-flare script reader on scripts the tests write.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "renderer/tr_flare.h"
#include "tests/renderer/started_renderer.h"

using namespace vexltest;

namespace {

// The depth the pass reads back for every flare.
float answeredDepth = 1;
void GLAPIENTRY AnswerDepth(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid *pixels)
{
	*(float *)pixels = answeredDepth;
}

constexpr float kNear = 4, kFar = 4096;

// The window depth of a surface at eye depth z (negative in front).
float DepthOf(float z)
{
	const float p10 = -(kFar + kNear) / (kFar - kNear), p14 = -2 * kFar * kNear / (kFar - kNear);
	return ((p10 * z + p14) / -z + 1) / 2;
}

class FlarePass : public StartedRenderer {
protected:
	void (*savedReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid *) = nullptr;

	void SetUp() override
	{
		StartedRenderer::SetUp();
		Cvar_Set("r_flares", "1");
		savedReadPixels = zglReadPixels;
		zglReadPixels = AnswerDepth;
		answeredDepth = 1;
		// The eye at the origin looking down -z: eye space is model space.
		viewParameters_t &v = backEnd.viewParms;
		v = viewParameters_t{};
		v.viewportWidth = 640;
		v.viewportHeight = 480;
		float *p = v.projectionMatrix;
		p[0] = 1;
		p[5] = 640.0f / 480;
		p[10] = -(kFar + kNear) / (kFar - kNear);
		p[11] = -1;
		p[14] = -2 * kFar * kNear / (kFar - kNear);
		memset(backEnd.ori.modelMatrix, 0, sizeof(backEnd.ori.modelMatrix));
		for (int i = 0; i < 4; i++) {
			backEnd.ori.modelMatrix[i * 5] = 1;
		}
		memset(&backEnd.refdef, 0, sizeof(backEnd.refdef));
	}
	void TearDown() override
	{
		zglReadPixels = savedReadPixels;
		Cvar_Set("r_flares", "0");
		StartedRenderer::TearDown();
	}

	// One frame at a scene time: the flare is added (unless not) and the
	// pass runs.
	void Frame(int time, bool add = true, void *source = &answeredDepth)
	{
		backEnd.viewParms.frameCount++;
		backEnd.refdef.time = time;
		if (add) {
			const vec3_t point = {0, 0, -100}, color = {1, 0.5f, 0.25f};
			RB_AddFlare(source, 0, point, color, nullptr);
		}
		RB_RenderFlares();
	}

	static int Active()
	{
		int n = 0;
		for (renderFlare_t *f = r_activeFlares; f; f = f->next) {
			n++;
		}
		return n;
	}
};

TEST_F(FlarePass, FadesInAndOutAndIsReleasedWhenGone)
{
	Frame(1000);  // new: starts hidden 2000 ms back, then seen
	ASSERT_EQ(Active(), 1);
	renderFlare_t *flare = r_activeFlares;
	EXPECT_EQ(flare->windowX, 320);
	EXPECT_EQ(flare->windowY, 240);
	EXPECT_FLOAT_EQ(flare->eyeZ, -100);
	Frame(1099);
	EXPECT_NEAR(flare->drawIntensity, 0.7f, 1e-4);
	EXPECT_EQ(backEnd.pc.c_flareRenders, 2);

	answeredDepth = DepthOf(-50);  // a surface 50 units in front of it
	Frame(1100);
	Frame(1199);
	EXPECT_NEAR(flare->drawIntensity, 0.3f, 1e-4);
	Frame(1242);  // 143 ms after it was hidden
	EXPECT_EQ(Active(), 0);
}

TEST_F(FlarePass, AFrameWithoutTheFlareRestartsItsFade)
{
	Frame(1000);
	Frame(1099);
	Frame(1100, false);
	Frame(1101);  // not added in the frame before: hidden, 2000 ms back
	ASSERT_EQ(Active(), 1);
	EXPECT_NEAR(r_activeFlares->drawIntensity, 0.007f, 1e-4);
}

// A load or a restart sets the scene clock back before the fade's start:
// the flare starts afresh, fading in while seen, gone while hidden (not
// shining at full strength until the clock catches up).
TEST_F(FlarePass, AClockSetBackRestartsTheFade)
{
	struct Case {
		const char *what;
		float depth;  // answered from 5100 on
		int active;
		float intensity;
	} cases[] = {{"seen", 1, 1, 0.007f}, {"hidden", DepthOf(-50), 0, 0}};
	for (const Case &c : cases) {
		R_ClearFlares();
		answeredDepth = 1;
		Frame(5000);
		Frame(5099);
		answeredDepth = c.depth;
		Frame(5100);
		ASSERT_EQ(Active(), 1) << c.what;
		Frame(1000);
		ASSERT_EQ(Active(), c.active) << c.what;
		if (c.active) {
			EXPECT_NEAR(r_activeFlares->drawIntensity, c.intensity, 1e-4) << c.what;
		}
	}
}

TEST_F(FlarePass, FacingSourcesAndAFullPool)
{
	const vec3_t point = {0, 0, -100}, color = {1, 1, 1};
	// The eye lies along +z from the point: a normal tilted to a facing
	// factor of 0.005 is refused, one of 0.5 halves the colour.
	const vec3_t away = {std::sqrt(1 - 0.005f * 0.005f), 0, 0.005f};
	const vec3_t half = {std::sqrt(0.75f), 0, 0.5f};
	backEnd.viewParms.frameCount = 5;
	RB_AddFlare(&answeredDepth, 0, point, color, away);
	EXPECT_EQ(Active(), 0);
	RB_AddFlare(&answeredDepth, 0, point, color, half);
	ASSERT_EQ(Active(), 1);
	EXPECT_NEAR(r_activeFlares->color[0], 0.5f, 0.002f);

	static char sources[MAX_FLARES + 1];
	for (char &source : sources) {
		RB_AddFlare(&source, 0, point, color, nullptr);
	}
	EXPECT_EQ(Active(), MAX_FLARES);  // the 129th source finds no record
	EXPECT_EQ(r_inactiveFlares, nullptr);
}

TEST_F(FlarePass, OffTheSwitchLeavesThePoolAlone)
{
	Frame(1000);
	Frame(1099);
	Cvar_Set("r_flares", "0");
	backEnd.refdef.num_dlights = 1;
	renderDlight_t light{};
	VectorSet(light.origin, 0, 0, -50);
	backEnd.refdef.dlights = &light;
	backEnd.viewParms.frameCount += 5;
	RB_AddDlightFlares();
	RB_RenderFlares();
	ASSERT_EQ(Active(), 1);
	EXPECT_NEAR(r_activeFlares->drawIntensity, 0.7f, 1e-4);
}

class LensScript : public StartedRenderer {
protected:
	void WriteScript(const std::string &text)
	{
		fs::create_directories(Game() / "scripts");
		std::ofstream(Game() / "scripts" / "lensflare2.txt") << text;
	}
	// Reads the script afresh and returns the warnings printed (the notes
	// on missing images aside: the tests write none).
	std::string Reload()
	{
		StartPrintCapture();
		R_InitLensFlare();
		StopPrintCapture();
		std::string kept, line;
		std::istringstream lines(captured);
		while (std::getline(lines, line)) {
			if (line.rfind("WARNING: ", 0) == 0) {
				kept += line + "\n";
			}
		}
		return kept;
	}
};

TEST_F(LensScript, ReadsTheThreeSections)
{
	WriteScript("// flares\n"
	            "begin sun\n dot_min 0.5\n fullscale 0.25\n fullscreen flares/wash\n fullfade 1000\n"
	            " flare 0.1 0 flares/ring\n FLARE 0.2 0.5 flares/disc 0.4\nend\n"
	            "BEGIN entity\n flare 0.3 1 flares/ring\nend\n"
	            "begin dlight\n flare 0.05 0 flares/disc\nend\n");
	for (const char *image : {"flares/wash.tga", "flares/disc.tga", "textures/sprites/corona.tga"}) {
		Run(FixtureWriter("tga.py") + " " + ShellQuote((Game() / image).string()) + " 2 24 2 2 255,255,255,255");
	}
	re->BeginRegistration(&config);  // forgets the corona's default shader
	const std::string out = Reload();
	EXPECT_EQ(out, "");
	EXPECT_EQ(lens.defined, 1);
	EXPECT_FLOAT_EQ(lens.dotMin, 0.5f);
	EXPECT_FLOAT_EQ(lens.fullScale, 0.25f);
	EXPECT_EQ(lens.fullFade, 1000);
	ASSERT_NE(lens.fullscreenShader, nullptr);
	EXPECT_STREQ(lens.fullscreenShader->name, "flares/wash");
	ASSERT_EQ(lens.numFlares, 2);
	EXPECT_FLOAT_EQ(lens.flares[1].size, 0.2f);
	EXPECT_FLOAT_EQ(lens.flares[1].position, 0.5f);
	EXPECT_STREQ(lens.flares[1].shader->name, "flares/disc");
	EXPECT_FLOAT_EQ(lens.flares[1].alpha, 0.4f);
	EXPECT_FLOAT_EQ(lens.flares[0].alpha, 1);
	EXPECT_EQ(torches.numFlares, 1);
	EXPECT_FLOAT_EQ(torches.dotMin, 0.8f);  // the default
	EXPECT_EQ(dlights.numFlares, 1);
	ASSERT_NE(dlights.coronaShader, nullptr);
	EXPECT_STREQ(dlights.coronaShader->name, "textures/sprites/corona");
}

TEST_F(LensScript, DamagedScriptsWarnAndKeepWhatIsSound)
{
	std::string many;
	for (int i = 0; i < 25; i++) {
		many += " flare 0.1 " + std::to_string(i * 0.04) + " flares/ring\n";
	}
	struct Case {
		const char *what;
		std::string script;  // empty: no file
		std::string want;    // printed
		int sunDefined, sunFlares;
	} cases[] = {
	    {"no file", "",
	     "WARNING: Could not open lens flare info file!\nWARNING: Could not open lens flare info file!\n"
	     "WARNING: Could not open lens flare info file!\n",
	     0, -1},
	    {"25 flare lines",
	     "begin sun\n fullscreen flares/wash\n" + many + "end\nbegin entity\nflare 1 1 a\nend\nbegin dlight\nflare 1 1 a\nend\n",
	     "WARNING: more than 20 flares in section 'sun' in lensflares, the rest ignored\n", 1, 20},
	    {"a flare without its shader",
	     "begin sun\n fullscreen w\n flare 0.1 0 a\n flare 0.1 0\n fullfade\n dot_min\nend\n"
	     "begin entity\nflare 1 1 a\nend\nbegin dlight\nflare 1 1 a\nend\n",
	     "WARNING: no flare arg 3 for flare '1' in lensflares\nWARNING: no arg for fullfade in lensflares\n"
	     "WARNING: invalid dot_min in lensflares\n",
	     1, 1},
	    {"no begin, no end",
	     "sun\n flare 1 1 a\nend\nbegin entity\n flare 1 1 a\nbegin dlight\n",
	     "WARNING: could not find begin for section 'sun' in lensflares\n"
	     "WARNING: could not find end for section 'entity' in lensflares\n"
	     "WARNING: could not find end for section 'dlight' in lensflares\n"
	     "WARNING: no lensflares defined!\n",
	     0, -1},
	    {"a sun without elements or wash",
	     "begin sun\nend\nbegin entity\nflare 1 1 a\nend\nbegin dlight\nflare 1 1 a\nend\n",
	     "WARNING: no lensflares defined!\nWARNING: no full screen blend shader!\n", 1, 0},
	};
	for (const Case &c : cases) {
		std::error_code ec;
		fs::remove(Game() / "scripts" / "lensflare2.txt", ec);
		lens.numFlares = -1;
		if (!c.script.empty()) {
			WriteScript(c.script);
		}
		EXPECT_EQ(Reload(), c.want) << c.what;
		EXPECT_EQ(lens.defined, c.sunDefined) << c.what;
		EXPECT_EQ(lens.numFlares, c.sunFlares) << c.what;
	}
}

TEST_F(LensScript, AZeroFadeShowsNoWash)
{
	WriteScript("begin sun\n fullscreen flares/wash\n fullfade 0\n flare 0.1 0 a\nend\n");
	Reload();
	lens.blendActive = true;
	lens.blendIntensity = 0.7f;
	lens.lastDrawTime = backEnd.refdef.time;
	tess.numVertexes = 0;
	lens.ScreenBlend();
	EXPECT_FALSE(lens.blendActive);
	EXPECT_EQ(tess.numVertexes, 0);
}

}  // namespace
