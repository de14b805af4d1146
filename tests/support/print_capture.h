// Everything the engine prints, kept for tests that check exact texts.
#pragma once

#include <string>

#include "common/common.h"

namespace vexltest {

inline std::string captured;
inline void CapturePrint(const char *text) { captured += text; }

// Forgets what was printed so far and keeps what is printed from now on.
inline void StartPrintCapture()
{
	captured.clear();
	Com_SetPrintHook(CapturePrint);
}

inline void StopPrintCapture() { Com_SetPrintHook(nullptr); }

}  // namespace vexltest
