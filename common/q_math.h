#pragma once
// Vector and angle math shared by the engine and the modules.
#include "common/q_shared.h"
