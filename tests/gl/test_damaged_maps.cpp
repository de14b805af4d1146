// Damaged maps drawn on the X server: a vertex, a flare or a fog plane of
// the file holding a number no honest map holds (huge, infinite, not a
// number). Each map loads or ends in a drop error, and a frame with the
// damaged surface in view is drawn, all under the sanitizers; the frame
// after it draws the good part of the map as well.
#include <fstream>
#include <string>

#include "tests/gl/scene_driver.h"
#include "tests/support/drop_error.h"

using namespace vexltest;

namespace {

class GlDamagedMaps : public testing::Test {
protected:
	SceneDriver scene;

	void SetUp() override
	{
		scene.WriteDemoContent();
		// The sky map's sky: clouds over every face but the bottom.
		std::ofstream(scene.Game() / "scripts" / "test.shader")
		    << "textures/test/sky\n{\nskyParms - 512 -\n{\nmap $whiteimage\n}\n}\n";
		Cvar_Set("r_ignoreGLErrors", "0");
		Cvar_Set("r_flares", "1");
		Cvar_Set("developer", "1");  // warnings reach the console
	}
	void TearDown() override
	{
		Cvar_Set("r_flares", "0");
		scene.Stop();
	}
};

// Record numbers (bspmap.py): the sky map's +x face holds vertices 4..7 and
// its ceiling 20..23; the render map's patch vertices 0..8 (4 its middle),
// its flare is surface 3 (origin at byte 48, colour at 60, normal at 84) and
// its fog brush is bounded by planes 6..11 (11 its visible top, a normal and
// a distance). Each map is seen first with the damaged surface in view, then
// from where an undamaged part fills the view's centre.
TEST_F(GlDamagedMaps, ADamagedSurfaceInViewLoadsAndDraws)
{
	const vec3_t eye = {0, 0, 0}, east = {0, 0, 0}, up = {-90, 0, 0}, west = {0, 180, 0};
	const vec3_t above = {0, 0, 300}, down = {90, 0, 0};
	const struct {
		const char *kind;
		std::string edit;
		const float *eye, *damaged, *good;
	} cases[] = {
	    // Sky faces whose range runs past the cube's face, or is no number.
	    {"sky", "float=4:20:0:inf", eye, up, west},
	    {"sky", "float=4:21:1:-inf", eye, up, west},
	    {"sky", "float=4:6:0:-inf", eye, east, west},
	    {"sky", "float=4:6:0:inf", eye, east, west},
	    {"sky", "float=4:22:2:nan", eye, up, west},
	    {"sky", "float=4:5:0:1e30", eye, east, west},
	    {"sky", "float=4:4:1:-1e30", eye, east, west},
	    // A patch's middle point, a flare's origin, colour and normal, and
	    // the planes of a fog volume.
	    {"render", "float=4:4:8:inf", above, down, down},
	    {"render", "float=4:4:0:nan", above, down, down},
	    {"render", "float=4:4:4:-1e30", above, down, down},
	    {"render", "float=3:3:48:inf", above, down, down},
	    {"render", "float=3:3:56:nan", above, down, down},
	    {"render", "float=3:3:52:1e30", above, down, down},
	    {"render", "float=3:3:60:inf", above, down, down},
	    {"render", "float=3:3:84:nan", above, down, down},
	    {"render", "float=1:11:12:inf", above, down, down},
	    {"render", "float=1:11:8:nan", above, down, down},
	    {"render", "float=1:7:12:-1e30", above, down, down},
	};
	std::string jobs;
	for (size_t i = 0; i < std::size(cases); i++) {
		jobs += std::string(i ? " -- " : "") + cases[i].kind + " " +
		        ShellQuote((scene.Game() / "maps" / ("d" + std::to_string(i) + ".bsp")).string()) + " " +
		        cases[i].edit;
	}
	const CommandResult written = RunCommand(FixtureWriter("bspmap.py") + " write " + jobs);
	ASSERT_EQ(written.status, 0) << written.output;

	const SceneDriver::Rgb clear = {255, 0, 255};
	for (size_t i = 0; i < std::size(cases); i++) {
		const auto &c = cases[i];
		SCOPED_TRACE(std::string(c.kind) + " " + c.edit);
		const std::string map = "d" + std::to_string(i);
		const std::string loaded = DropError([&] {
			if (!scene.re) {
				scene.Start(map);
				return;
			}
			scene.re->BeginRegistration(&scene.config);
			scene.re->LoadWorldMap(("maps/" + map + ".bsp").c_str());
			scene.re->EndRegistration();
		});
		ASSERT_EQ(loaded, "<none>");
		for (const float *angles : {c.damaged, c.good}) {
			const std::string drawn = DropError([&] {
				scene.BeginView(c.eye, angles, clear);
				scene.FinishView();
			});
			const SceneDriver::Rgb centre = SceneDriver::Centre();
			scene.EndFrame();
			EXPECT_EQ(drawn, "<none>");
			EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
			if (angles == c.good) {
				EXPECT_NE(centre, clear) << "nothing drawn";
			}
		}
	}
}

}  // namespace
