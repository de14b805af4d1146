// The message of a recoverable error, for tests that check what bad input
// ends in.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/common.h"

namespace vexltest {

// The message of the drop error `call` raises, or "<none>" when it returns.
template <typename F> std::string DropError(F &&call)
{
	try {
		call();
	} catch (const comError_t &e) {
		EXPECT_EQ(e.level, ERR_DROP);
		return com_errorMessage;
	}
	return "<none>";
}

}  // namespace vexltest
