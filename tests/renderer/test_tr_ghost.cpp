// Ghost textures from ".gst" scripts: what the particles, bolts, burn and
// blur paint, the bounds a script must keep, and a texture whose image is
// freed under it.
#include <fstream>
#include <sstream>

#include "renderer/tr_ghost.h"
#include "renderer/tr_image.h"
#include "tests/renderer/started_renderer.h"
#include "tests/support/print_capture.h"

using namespace vexltest;

namespace {

// One emitter's 33 tokens, in the script's order.
struct EmitterText {
	int x = 4, y = 4;
	int startColor = 255, endColor = 65280;
	float interval = 0.1f;
	int life = 2;
	float speed = 0;
	int emit = 0, halt = 0, lightning = 0;
	float lightningLength = 0, lightningDepth = 0;
	int jitter = 0, jitterChance = 1;

	std::string Text() const
	{
		std::ostringstream o;
		o << x << " " << y << " 0 " << startColor << " " << endColor << " 0 0 " << interval << " " << interval
		  << " " << life << " " << life << " 0 0 0 0 " << speed << " " << speed << " 0 0 0 0 0 " << emit << " "
		  << halt << " 0 " << lightning << " " << lightningLength << " " << lightningLength << " 0 "
		  << lightningDepth << " " << jitter << " " << jitterChance << " 0\n";
		return o.str();
	}
};

class GhostTextures : public StartedRenderer {
protected:
	static int Half() { return 0x40000000; }  // every random value mid-range, every spread offset 0

	void SetUp() override
	{
		StartedRenderer::SetUp();
		Q_SetRandSource(Half);
		tr.refdef.time = 0;
		R_UpdateGhostTextures();  // the update clock starts at 0
	}
	void TearDown() override
	{
		Q_SetRandSource(nullptr);
		StartedRenderer::TearDown();
	}
	void Script(const std::string &name, const std::string &header, const std::vector<EmitterText> &emitters,
	            const std::string &tail = "")
	{
		std::ofstream out(Game() / name);
		out << "ghost " << header << "\n";
		for (const EmitterText &e : emitters) {
			out << e.Text();
		}
		out << tail;
	}
	// Loads a script as an image; the ghost texture it made, or null.
	GhostTexture *Load(const std::string &name)
	{
		const int before = ghostManager.NumObjects();
		image = R_FindImageFile(name.c_str(), 0, 0, 1, GL_CLAMP);
		return ghostManager.NumObjects() > before ? ghostManager.ObjectAt(ghostManager.NumObjects()) : nullptr;
	}
	void UpdateAt(int msec)
	{
		tr.refdef.time = msec;
		R_UpdateGhostTextures();
	}
	static int Rgb(int r, int g, int b) { return r | g << 8 | b << 16; }

	renderImage_t *image = nullptr;
};

TEST_F(GhostTextures, ParticlesEmitInBurstsAndFadeFromStartToEndColour)
{
	EmitterText e;
	e.emit = 1;
	Script("fire.gst", "16 16 1 0 0 0 0", {e});
	GhostTexture *ghost = Load("fire.gst");
	ASSERT_NE(ghost, nullptr);
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(ghost->image, image);

	UpdateAt(350);  // 0.35 s after the load, at 0.1 s a particle: three at once
	Container<Particle *> &particles = ghost->emitters.ObjectAt(1)->particles;
	ASSERT_EQ(particles.NumObjects(), 3);
	for (int i = 1; i <= 3; i++) {
		EXPECT_FLOAT_EQ(particles.ObjectAt(i)->birthTime, 0.35f);
	}
	// Halfway through a two-second life, red 255 has become half red, half green.
	UpdateAt(1350);
	ASSERT_GT(particles.NumObjects(), 3);
	EXPECT_EQ(particles.ObjectAt(1)->color, Rgb(127, 127, 0));
}

// A load, a restart or a demo sets the scene clock back; a renderer restart
// starts it again from 0, so the next scene's time leaps on. Either way the
// particles neither move nor age across the jump and the emitter counts
// its interval from the new time: afterwards all goes on as before.
TEST_F(GhostTextures, AClockSetBackOrLeapingOnGoesOnFromTheNewTime)
{
	struct Case {
		const char *what;
		int jumpTo;
	} cases[] = {{"set back", 100}, {"leaping on", 60000}};
	for (const Case &c : cases) {
		EmitterText e;
		e.emit = 1;
		e.speed = 4;  // along +x
		const std::string name = "smoke" + std::to_string(c.jumpTo) + ".gst";
		Script(name, "16 16 1 0 0 0 0", {e});
		UpdateAt(0);
		GhostTexture *ghost = Load(name);
		ASSERT_NE(ghost, nullptr) << c.what;
		UpdateAt(350);  // three particles, moved 0.35 s from x 4
		UpdateAt(500);  // and one more
		Container<Particle *> &particles = ghost->emitters.ObjectAt(1)->particles;
		ASSERT_EQ(particles.NumObjects(), 4) << c.what;
		const Particle first = *particles.ObjectAt(1);
		EXPECT_FLOAT_EQ(first.position.x, 4 + 0.5f * 4) << c.what;

		UpdateAt(c.jumpTo);
		ASSERT_EQ(particles.NumObjects(), 4) << c.what;
		const Particle *p = particles.ObjectAt(1);
		const float now = c.jumpTo * 0.001f;
		EXPECT_FLOAT_EQ(p->position.x, first.position.x) << c.what;
		EXPECT_NEAR(p->deathTime - now, first.deathTime - 0.5f, 1e-3) << c.what;
		EXPECT_NEAR(now - p->birthTime, 0.5f - first.birthTime, 1e-3) << c.what;
		EXPECT_EQ(p->color, first.color) << c.what;

		// 150 ms on: one more particle, and 0.15 s more of motion.
		UpdateAt(c.jumpTo + 150);
		EXPECT_EQ(particles.NumObjects(), 5) << c.what;
		EXPECT_NEAR(particles.ObjectAt(1)->position.x, first.position.x + 0.15f * 4, 1e-3) << c.what;
	}
}

TEST_F(GhostTextures, BurnBlurHaltAndBolts)
{
	// Burn takes burnAmount from every inner channel, never below 0, and
	// clears the border.
	EmitterText keep;
	keep.startColor = Rgb(100, 5, 255);
	Script("burn.gst", "8 8 1 0 0 1 10", {keep});
	GhostTexture *burn = Load("burn.gst");
	ASSERT_NE(burn, nullptr);
	burn->texels[0] = Rgb(9, 9, 9);
	UpdateAt(10);
	EXPECT_EQ(burn->texels[4 * 8 + 4], Rgb(90, 0, 245));
	EXPECT_EQ(burn->texels[0], 0);

	// A halting emitter stops those after it: the third origin stays dark.
	EmitterText first, stop, third;
	first.x = first.y = 2;
	stop.halt = 1;
	third.x = third.y = 5;
	Script("halt.gst", "8 8 3 0 0 0 0", {first, stop, third});
	GhostTexture *halt = Load("halt.gst");
	ASSERT_NE(halt, nullptr);
	UpdateAt(20);
	EXPECT_EQ(halt->texels[2 * 8 + 2], 255);
	EXPECT_EQ(halt->texels[5 * 8 + 5], 0);

	// The blur averages a texel with its left, right and lower neighbours
	// less blurFade; a result of black keeps the old texel.
	Script("blur.gst", "8 8 0 1 10 0 0", {});
	GhostTexture *blur = Load("blur.gst");
	ASSERT_NE(blur, nullptr);
	blur->texels[3 * 8 + 3] = Rgb(200, 8, 0);
	blur->texels[6 * 8 + 6] = Rgb(20, 20, 20);
	UpdateAt(30);
	// In row order and in place: the texel above sees 200 below it, the left
	// neighbour 200 to its right, and the texel itself its blurred left one.
	EXPECT_EQ(blur->texels[2 * 8 + 3], Rgb(40, 0, 0));
	EXPECT_EQ(blur->texels[3 * 8 + 2], Rgb(40, 0, 0));
	EXPECT_EQ(blur->texels[3 * 8 + 3], Rgb(50, 0, 0));
	EXPECT_EQ(blur->texels[6 * 8 + 6], Rgb(20, 20, 20));

	// A bolt of depth 3 without jitter is a straight line of eight pieces
	// from the origin; a length of 0 draws nothing.
	EmitterText bolt;
	bolt.x = 2;
	bolt.y = 6;
	bolt.lightning = 1;
	bolt.lightningLength = 8;
	bolt.lightningDepth = 3;
	bolt.speed = 1;
	EmitterText none = bolt;
	none.y = 3;
	none.lightningLength = 0;
	// A length past every int saturates and still points the bolt forwards,
	// to the texture's edge.
	EmitterText huge = bolt;
	huge.y = 9;
	huge.lightningLength = 1e10f;
	huge.lightningDepth = 0;
	Script("bolt.gst", "16 16 3 0 0 0 0", {bolt, none, huge});
	GhostTexture *lightning = Load("bolt.gst");
	ASSERT_NE(lightning, nullptr);
	UpdateAt(40);
	for (int x = 0; x < 16; x++) {
		EXPECT_EQ(lightning->texels[6 * 16 + x] != 0, x >= 2 && x <= 10) << x;
		EXPECT_EQ(lightning->texels[3 * 16 + x], 0) << x;
		EXPECT_EQ(lightning->texels[9 * 16 + x] != 0, x >= 2 && x <= 14) << x;  // the border is cleared
	}
}

TEST_F(GhostTextures, HostileScriptsAreRefusedWithAWarning)
{
	EmitterText e;
	EmitterText deep = e;
	deep.lightningDepth = 40;
	std::string truncated = e.Text();
	truncated.resize(truncated.size() / 2);
	struct Case {
		const char *what;
		std::string header;
		std::vector<EmitterText> emitters;
		std::string tail;
	};
	const Case cases[] = {
	    {"a huge width", "100000 16 1 0 0 0 0", {e}, ""},
	    {"a negative height", "16 -4 1 0 0 0 0", {e}, ""},
	    {"too many emitters", "16 16 100000 0 0 0 0", {e}, ""},
	    {"a bolt forty deep", "16 16 1 0 0 0 0", {deep}, ""},
	    {"a truncated emitter", "16 16 2 0 0 0 0", {e}, truncated},
	    {"a truncated header", "16 16", {}, ""},
	};
	for (const Case &c : cases) {
		Script("bad.gst", c.header, c.emitters, c.tail);
		StartPrintCapture();
		EXPECT_EQ(Load("bad.gst"), nullptr) << c.what;
		EXPECT_EQ(image, nullptr) << c.what;
		EXPECT_NE(captured.find("LoadGHOST: 'bad.gst'"), std::string::npos) << c.what << ": " << captured;
		StopPrintCapture();
	}

	// Never-ending emission and a jitter chance of 0 are harmless: the first
	// is bounded, the second never changes direction.
	EmitterText flood;
	flood.emit = 1;
	flood.interval = 0.000001f;
	flood.life = 100;
	EmitterText still = e;
	still.emit = 1;
	still.jitter = 1;
	still.jitterChance = 0;
	Script("flood.gst", "16 16 2 0 0 0 0", {flood, still});
	GhostTexture *ghost = Load("flood.gst");
	ASSERT_NE(ghost, nullptr);
	UpdateAt(5000);
	UpdateAt(6000);
	EXPECT_EQ(ghost->emitters.ObjectAt(1)->particles.NumObjects(), MAX_GHOST_PARTICLES);
	EXPECT_GT(ghost->emitters.ObjectAt(2)->particles.NumObjects(), 0);
}

TEST_F(GhostTextures, AFreedImageIsNeverWrittenAgain)
{
	EmitterText e;
	Script("panel.gst", "8 8 1 0 0 0 0", {e});
	GhostTexture *ghost = Load("panel.gst");
	ASSERT_NE(ghost, nullptr);
	ASSERT_EQ(ghost->image, image);
	// A new registration that does not ask for the image frees it, and the
	// next image takes its record.
	re->BeginRegistration(&config);
	re->EndRegistration();
	EXPECT_EQ(ghost->image, nullptr);
	Run(FixtureWriter("tga.py") + " " + ShellQuote((Game() / "other.tga").string()) + " 2 32 8 8 1,2,3,255");
	renderImage_t *other = R_FindImageFile("other.tga", 0, 0, 1, GL_CLAMP);
	ASSERT_NE(other, nullptr);
	const int before = ghost->texels[4 * 8 + 4];
	UpdateAt(100);
	EXPECT_EQ(ghost->image, nullptr);
	EXPECT_EQ(ghost->texels[4 * 8 + 4], before);  // left alone: nothing to show it
}

}  // namespace

namespace {

// The shader parser hands a stage's image name over in the tokenizer's
// buffer; reading the script must not change the name the image and the
// ghost texture are filed under.
TEST_F(GhostTextures, ANameInTheTokenizersBufferNamesTheImageAndItsGhost)
{
	EmitterText e;
	Script("parsed.gst", "8 8 1 0 0 0 0", {e});
	Q_strncpyz(com_token, "parsed.gst", sizeof(com_token));
	const int before = ghostManager.NumObjects();
	image = R_FindImageFile(com_token, 0, 0, 1, GL_CLAMP);
	ASSERT_EQ(ghostManager.NumObjects(), before + 1);
	ASSERT_NE(image, nullptr);
	const GhostTexture *ghost = ghostManager.ObjectAt(before + 1);
	EXPECT_STREQ(com_token, "parsed.gst");
	EXPECT_STREQ(image->name, "parsed.gst");
	EXPECT_STREQ(ghost->name.c_str(), "parsed.gst");
	EXPECT_EQ(ghost->image, image);
}

}  // namespace
