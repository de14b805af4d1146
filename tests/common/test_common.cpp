#include <gtest/gtest.h>

#include <string>

#include "common/common.h"

static std::string captured;
static void Capture(const char *text) { captured += text; }

TEST(ComError, DropPrintsBannerAndThrows)
{
	captured.clear();
	Com_SetPrintHook(Capture);
	try {
		Com_Error(ERR_DROP, "bad %s", "thing");
		FAIL() << "Com_Error returned";
	} catch (const comError_t &e) {
		EXPECT_EQ(e.level, ERR_DROP);
	}
	Com_SetPrintHook(nullptr);
	EXPECT_EQ(captured, "********************\nERROR: bad thing\n********************\n");
	EXPECT_STREQ(com_errorMessage, "bad thing");
}

TEST(ComError, FatalExitsThroughSysError)
{
	EXPECT_EXIT(Com_Error(ERR_FATAL, "gone"), testing::ExitedWithCode(1), "Error: gone");
}
