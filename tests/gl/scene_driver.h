// Draws the demo map through the real renderer on the X server: writes the
// demo's map, textures and shader scripts into a scratch game folder, loads
// the map, renders a view from an origin and angles, and reads pixels back.
// Tests that need entities add them between BeginView and FinishView.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "renderer/sdl_video.h"
#include "renderer/tr_world.h"
#include "tests/support/renderer_imports.h"

namespace vexltest {

class SceneDriver {
public:
	static constexpr int kWidth = 640, kHeight = 480;
	using Rgb = std::array<int, 3>;

	RendererTestEnv env;
	const refexport_t *re = nullptr;
	glconfig_t config{};

	fs::path Game() const { return env.Root() / "base" / BASEGAME; }

	// The demo content the renderer reads: maps/demo.bsp, the textures and
	// the hand-written shader scripts.
	void WriteDemoContent() const
	{
		const std::string game = ShellQuote(Game().string());
		RunOk(FixtureWriter("bspmap.py") + " write demo " + ShellQuote((Game() / "maps" / "demo.bsp").string()));
		RunOk(FixtureWriter("tga.py") + " demo " + game);
		const fs::path scripts = fs::path(VEXL_SOURCE_DIR) / "tools" / "demo" / BASEGAME / "scripts";
		fs::create_directories(Game() / "scripts");
		for (const auto &entry : fs::directory_iterator(scripts)) {
			fs::copy_file(entry.path(), Game() / "scripts" / entry.path().filename(),
			              fs::copy_options::overwrite_existing);
		}
		// The second room's stone walls, as the demo builder writes them.
		RunOk(std::string(VEXL_PYTHON) + " -c " +
		      ShellQuote("import runpy, sys; runpy.run_path(sys.argv[1])['write_demo_stone_wall'](sys.argv[2])") + " " +
		      ShellQuote(std::string(VEXL_SOURCE_DIR) + "/tools/build_demo.py") + " " + game);
	}

	// Starts the renderer in a 640 x 480 window and loads maps/NAME.bsp.
	void Start(const std::string &map)
	{
		GLimp_SetVideoCalls(nullptr);
		Cvar_Set("r_fullscreen", "0");
		Cvar_Set("r_mode", "3");
		const refimport_t imports = RendererImports();
		re = GetRefAPI(REF_API_VERSION, &imports);
		ASSERT_NE(re, nullptr);
		re->BeginRegistration(&config);
		re->LoadWorldMap(("maps/" + map + ".bsp").c_str());
		re->EndRegistration();
	}

	void Stop()
	{
		if (re) {
			re->Shutdown(1);
			re = nullptr;
		}
		GLimp_SetVideoCalls(nullptr);
	}

	// Opens a frame with the window cleared to `clear` and the scene
	// emptied; the view's refdef is filled for the origin and angles.
	void BeginView(const vec3_t origin, const vec3_t angles, const Rgb &clear = {255, 0, 255})
	{
		re->BeginFrame(STEREO_CENTER);
		R_SyncRenderThread();
		zglScissor(0, 0, kWidth, kHeight);
		zglClearColor(clear[0] / 255.0f, clear[1] / 255.0f, clear[2] / 255.0f, 1);
		zglClear(GL_COLOR_BUFFER_BIT);
		re->ClearScene();
		view = {};
		view.width = kWidth;
		view.height = kHeight;
		view.fov_x = 90;
		view.fov_y = 73.74f;
		VectorCopy(origin, view.vieworg);
		AnglesToAxis(angles, view.viewaxis);
		view.time = 1000;
	}

	// Renders the view (with a set bit of `hiddenAreas` hiding that area)
	// and waits for the back end.
	void FinishView(unsigned hiddenAreas = 0)
	{
		for (int i = 0; i < 4; i++) {
			view.areamask[i] = (byte)(hiddenAreas >> (i * 8));
		}
		re->RenderScene(&view);
		R_SyncRenderThread();
	}

	void EndFrame() { re->EndFrame(nullptr, nullptr); }

	// The colour at x, y counted from the window's top left.
	static Rgb Pixel(int x, int yFromTop)
	{
		unsigned char rgba[4];
		zglReadPixels(x, kHeight - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
		return {rgba[0], rgba[1], rgba[2]};
	}
	static Rgb Centre() { return Pixel(kWidth / 2, kHeight / 2); }

	// Renders the whole view and returns the colour at the window's centre.
	Rgb CentreOf(const vec3_t origin, const vec3_t angles, unsigned hiddenAreas = 0)
	{
		BeginView(origin, angles);
		FinishView(hiddenAreas);
		const Rgb rgb = Centre();
		EndFrame();
		return rgb;
	}

	refSceneDef_t view{};

private:
	static void RunOk(const std::string &cmd)
	{
		const CommandResult result = RunCommand(cmd);
		ASSERT_EQ(result.status, 0) << cmd << "\n" << result.output;
	}
};

}  // namespace vexltest
