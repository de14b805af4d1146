// A renderer for programs that run the client with no display: it opens no
// window and draws nothing, so the client's start and frames run as usual.
#pragma once

#include <cstring>

#include "client/cl_ref.h"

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
	return &exports;
}

// Every client started by this program gets the headless renderer.
inline void UseHeadlessRenderer()
{
	cl_getRefAPI = HeadlessRefAPI;
}

}  // namespace vexltest
