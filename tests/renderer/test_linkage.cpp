// The executable reaches GL only through the library it opens at run time.
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

using namespace vexltest;

TEST(Linkage, ExecutableNeedsNoGLLibrary)
{
	const CommandResult r = RunCommand("readelf -d " + ShellQuote(std::string(VEXL_BINARY_DIR) + "/vexl2"));
	ASSERT_EQ(r.status, 0);
	ASSERT_NE(r.output.find("(NEEDED)"), std::string::npos);
	EXPECT_EQ(r.output.find("libGL"), std::string::npos) << r.output;
	EXPECT_EQ(r.output.find("libOpenGL"), std::string::npos) << r.output;
}
