// Linkage of the porting library's functions: every one is reachable by name,
// and the library stands on plain libc, apart from the engine core.
#pragma once

#define BREM_EXPORT extern "C" __attribute__((visibility("default")))
