// A renderer for programs that run the client with no display: it opens no
// window and draws nothing, so the client's start and frames run as usual.
#pragma once

#include <cstring>

#include "client/cl_ref.h"

namespace vexltest {

inline const refexport_t *HeadlessRefAPI(int, const refimport_t *)
{
	static refexport_t exports;
	memset(&exports, 0, sizeof(exports));
	exports.Shutdown = [](int) {};
	exports.BeginRegistration = [](glconfig_t *config) { memset(config, 0, sizeof(*config)); };
	exports.BeginFrame = [](int) {};
	exports.EndFrame = [](int *, int *) {};
	return &exports;
}

// Every client started by this program gets the headless renderer.
inline void UseHeadlessRenderer()
{
	cl_getRefAPI = HeadlessRefAPI;
}

}  // namespace vexltest
