// Hand-over to the porting company's update and support tools, separate
// programs found through PATH.
#pragma once

#include "unix/brem_export.h"

// Both replace the process; when the tool cannot be started they print why
// and end the process with status -1.
BREM_EXPORT void brem_runupdate(int argc, char **argv) __attribute__((noreturn));
BREM_EXPORT void brem_runkordo(const char *stackTraceFile) __attribute__((noreturn));
