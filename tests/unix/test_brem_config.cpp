// The porting library's configuration store and the user profiles.
#include "unix/brem_config.h"

#include "unix/brem_paths.h"
#include "unix/brem_startup.h"

#include "tests/unix/support_brem.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using bremtest::ScopedEnv;
using bremtest::TempDir;

namespace {

std::string orNull(const char *text)
{
	return text ? "'" + std::string(text) + "'" : "null";
}

// Home and data folders of their own, and an empty store read from them.
class ConfigStore : public ::testing::Test {
protected:
	// Members are built in this order and destroyed in reverse: the paths need dir, the variables
	// need the paths, and the environment is restored before the folder goes.
	TempDir dir;
	std::string home = dir / "home";
	std::string data = dir / "data";
	ScopedEnv homeEnv{ "HOME", home.c_str() };
	ScopedEnv dataEnv{ "VEXL2_DATA", data.c_str() };

	void SetUp() override
	{
		bremtest::makeDir(home);
		bremtest::makeDir(data);
		bremtest::startAsGame();
		// Stops the test if the preferences folder is not the temporary one, because the tests
		// write profiles there.
		ASSERT_EQ(std::string(brem_getprefpath()), home + "/.brem/vexl2");
		brem_initconfig();
	}
};

TEST_F(ConfigStore, ProfilesLoadInOrderAndOnlyBeforeTheFirstSection)
{
	// Later profiles override earlier ones, in the order home, data, game folder. So name ends as
	// "data", kept stays "home", and nocdrom is ignored because it follows a section header.
	bremtest::writeFile(home + "/.brem/userprofile.txt",
	                    "nosound=off\nfullscreen=1\nname=home\nkept=home\n[section]\nnocdrom=1\n");
	bremtest::writeFile(data + "/userprofile.txt", "name=data\n");
	bremtest::writeFile(home + "/.brem/vexl2/userprofile.txt", "# prefs\nWINDOWED=yes\n");
	brem_initconfig();

	EXPECT_FALSE(brem_getconfig_bool("nosound"));
	EXPECT_STREQ(brem_getconfig_str("nosound"), "off");
	EXPECT_FALSE(brem_getconfig_bool("nocdrom"));
	EXPECT_STREQ(brem_getconfig_str("name"), "data");
	EXPECT_STREQ(brem_getconfig_str("kept"), "home");
	EXPECT_TRUE(brem_getconfig_bool("windowed"));
	const char *value = "untouched";
	EXPECT_EQ(brem_getconfig_optstr("fullscreen", &value), 0);  // the later profile's pair member won
	EXPECT_EQ(value, nullptr);
}

TEST_F(ConfigStore, BrokenProfileIsSkippedAndInitStartsEmpty)
{
	brem_insertconfig("stale", "1");
	bremtest::writeFile(home + "/.brem/userprofile.txt", "nosound=yes\n");
	// The bad second line discards the whole file, including the valid nosound=off before it, so
	// nosound keeps "yes" from the first profile.
	bremtest::writeFile(data + "/userprofile.txt", "nosound=off\nnovalue\n");
	std::string err = bremtest::captureFd(2, [] { brem_initconfig(); });
	EXPECT_NE(err.find("end of line before rvalue"), std::string::npos) << err;
	EXPECT_TRUE(brem_getconfig_bool("nosound"));
	EXPECT_EQ(brem_getconfig_optstr("stale", nullptr), 0);
}

TEST_F(ConfigStore, BooleanWords)
{
	// Only these words, in either case, an empty value and null read as false. The test is on the
	// text and not on a number, so "00" is true.
	const struct {
		const char *value;
		bool expected;
	} cases[] = {
		{ "false", false }, { "No", false }, { "OFF", false }, { "0", false }, { "", false },
		{ nullptr, false }, { "yes", true },  { "1", true },    { "on", true }, { "00", true },
	};
	for (const auto &c : cases) {
		brem_insertconfig("flag", c.value);
		EXPECT_EQ(brem_getconfig_bool("flag") != 0, c.expected) << orNull(c.value);
	}
	EXPECT_FALSE(brem_getconfig_bool("missing"));  // the default "" reads as false
	// Changes what a missing key reads as, so the same lookup turns from false to true.
	brem_configdefault("yes");
	EXPECT_TRUE(brem_getconfig_bool("missing"));
	brem_configdefault(nullptr);
	EXPECT_EQ(brem_getconfig_str("missing"), nullptr);
	EXPECT_FALSE(brem_getconfig_bool("missing"));
}

TEST_F(ConfigStore, NumbersAndOptionalStrings)
{
	brem_insertconfig("count", "42");
	// Reading stops at the first character that is no digit, giving -7, and a value too large for
	// an int is held at 2147483647.
	brem_insertconfig("negative", "-7x");
	brem_insertconfig("scale", "3.5");
	brem_insertconfig("huge", "99999999999");
	brem_insertconfig("bare", nullptr);
	EXPECT_EQ(brem_getconfig_int("count"), 42);
	EXPECT_EQ(brem_getconfig_int("negative"), -7);
	EXPECT_EQ(brem_getconfig_int("huge"), 2147483647);
	EXPECT_FLOAT_EQ(brem_getconfig_float("scale"), 3.5f);
	EXPECT_EQ(brem_getconfig_int("bare"), 0);
	EXPECT_EQ(brem_getconfig_float("missing"), 0.0f);

	const char *value = "untouched";
	// The return value tells a key stored without a value, 1, from a missing one, 0; both set the
	// pointer to null.
	EXPECT_EQ(brem_getconfig_optstr("bare", &value), 1);
	EXPECT_EQ(value, nullptr);
	EXPECT_EQ(brem_getconfig_optstr("COUNT", &value), 1);
	EXPECT_STREQ(value, "42");
	EXPECT_EQ(brem_getconfig_optstr("missing", &value), 0);
	EXPECT_EQ(value, nullptr);
}

TEST_F(ConfigStore, FullscreenAndWindowedExcludeEachOther)
{
	// Inserting either key removes the other, whatever the letter case, so the last one inserted
	// wins.
	brem_insertconfig("fullscreen", "1");
	brem_insertconfig("Windowed", "1");
	EXPECT_EQ(brem_getconfig_optstr("fullscreen", nullptr), 0);
	EXPECT_TRUE(brem_getconfig_bool("windowed"));
	brem_insertconfig("FULLSCREEN", "1");
	EXPECT_EQ(brem_getconfig_optstr("windowed", nullptr), 0);
	EXPECT_TRUE(brem_getconfig_bool("fullscreen"));
}

TEST_F(ConfigStore, WrittenProfileKeepsOrderAndReadsBack)
{
	brem_insertconfig("b", "first");
	brem_insertconfig("a", nullptr);
	brem_insertconfig("c", "x y");
	// The first spelling of the key stays too: the file says "b", not "B".
	brem_insertconfig("B", "replaced");  // keeps its place
	brem_insertconfig("gone", "1");
	brem_deleteconfig("GONE");

	ASSERT_EQ(brem_writeconfig(nullptr), 1);
	std::string written = home + "/.brem/vexl2/userprofile.txt";
	// Each value is followed by a blank, which reading strips again, so "x y" returns unchanged. A
	// null value is written as empty and comes back as "", not null.
	EXPECT_EQ(bremtest::readFile(written), "b=replaced \na= \nc=x y \n");

	brem_initconfig();
	EXPECT_STREQ(brem_getconfig_str("b"), "replaced");
	EXPECT_STREQ(brem_getconfig_str("a"), "");
	EXPECT_STREQ(brem_getconfig_str("c"), "x y");

	std::string elsewhere = dir / "other.txt";
	ASSERT_EQ(brem_writeconfig(elsewhere.c_str()), 1);
	EXPECT_EQ(bremtest::readFile(elsewhere), "b=replaced \na= \nc=x y \n");
	// The parent folders do not exist, so the write reports failure by returning 0.
	std::string unwritable = dir / "no/such/dir.txt";
	EXPECT_EQ(brem_writeconfig(unwritable.c_str()), 0);
}

} // namespace
