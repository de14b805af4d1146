// A renderer for programs that run the client with no display: it opens no
// window and draws nothing, so the client's start and frames run as usual.
#pragma once

#include <cstring>

#include "client/cl_ref.h"
#include "ui/ui_public.h"

namespace vexltest {

// What the client asked of the headless renderer so far.
inline int headlessRegistrations;
inline int headlessFrames;

inline const refexport_t *HeadlessRefAPI(int, const refimport_t *)
{
	static refexport_t exports;
	memset(&exports, 0, sizeof(exports));
	exports.Shutdown = [](int) {};
	exports.BeginRegistration = [](glconfig_t *config) {
		memset(config, 0, sizeof(*config));
		config->vidWidth = 640;
		config->vidHeight = 480;
		headlessRegistrations++;
	};
	exports.BeginFrame = [](int) {};
	exports.EndFrame = [](int *, int *) { headlessFrames++; };
	// The 2D entries the client's widget library and screen call.
	static fontheader_t font;
	font.height = 16;
	exports.LoadFont = [](const char *) { return &font; };
	exports.RegisterShaderNoMip = [](const char *) { return 1; };
	exports.RefreshShaderNoMip = [](const char *) { return 1; };
	exports.SetColor = [](const float *) {};
	exports.Set2DWindow = [](int, int, int, int, float, float, float, float, float, float) {};
	exports.Scissor = [](int, int, int, int) {};
	exports.StretchPic = [](float, float, float, float, float, float, float, float, refHandle_t) {};
	exports.TilePic = [](float, float, float, float, refHandle_t) {};
	exports.DrawString = [](fontheader_t *, const char *, float, float, int) {};
	exports.DrawBox = [](float, float, float, float) {};
	exports.AddBox = [](float, float, float, float) {};
	exports.GetShaderWidth = [](refHandle_t) { return 0; };
	exports.GetShaderHeight = [](refHandle_t) { return 0; };
	exports.SavePerformanceCounters = []() {};
	exports.SetRenderTime = [](int) {};
	return &exports;
}

// Every client started by this program gets the headless renderer.
inline void UseHeadlessRenderer()
{
	cl_getRefAPI = HeadlessRefAPI;
}

}  // namespace vexltest
