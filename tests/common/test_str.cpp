// The sanitizer build runs these: a body freed too early, written while
// shared or never freed shows up as an error or a leak at exit.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>

#include "common/str.h"

TEST(Str, CopiesShareUntilOneChanges)
{
	str a("hello");
	str b(a);
	str c;
	c = b;
	EXPECT_EQ(a.c_str(), b.c_str());
	EXPECT_EQ(a.c_str(), c.c_str());

	const char *shared = a.c_str();
	b += " world";
	EXPECT_STREQ(b.c_str(), "hello world");
	EXPECT_STREQ(a.c_str(), "hello");
	EXPECT_EQ(a.c_str(), shared);  // the others keep the old body
	EXPECT_EQ(c.c_str(), shared);

	c[0] = 'j';  // a writable character makes the body private first
	EXPECT_STREQ(c.c_str(), "jello");
	EXPECT_STREQ(a.c_str(), "hello");

	// Reassignment releases the previous body; self-assignment keeps it.
	c = a;
	EXPECT_EQ(c.c_str(), a.c_str());
	c = c;
	EXPECT_STREQ(c.c_str(), "hello");
	{
		str d(a);
		str e(d);
	}
	a = "gone";
	EXPECT_STREQ(c.c_str(), "hello");
}

TEST(Str, GrowthInStepsOfTwenty)
{
	const struct {
		int amount, alloced;
	} cases[] = {{1, 1}, {2, 20}, {19, 20}, {20, 20}, {21, 40}, {40, 40}, {41, 60}};
	for (const auto &c : cases) {
		str s;
		EXPECT_EQ(s.allocated(), 1);  // empty: just the terminator
		s.EnsureAlloced(c.amount);
		EXPECT_EQ(s.allocated(), c.alloced) << c.amount;
		EXPECT_STREQ(s.c_str(), "");
	}

	EXPECT_EQ(str("1234567890123456789").allocated(), 20);
	EXPECT_EQ(str("12345678901234567890").allocated(), 40);

	// Appending one character at a time grows only at the steps.
	str s;
	std::string model;
	for (int i = 0; i < 100; i++) {
		s += (char)('a' + i % 26);
		model += (char)('a' + i % 26);
		const int need = (int)model.size() + 1;
		EXPECT_EQ(s.allocated(), (need + 19) / 20 * 20);
	}
	EXPECT_EQ(s.c_str(), model);
	EXPECT_EQ(s.length(), 100);

	// A body never shrinks; growth keeps the old text.
	s.CapLength(3);
	EXPECT_EQ(s.allocated(), 120);
	s.EnsureAlloced(500);
	EXPECT_STREQ(s.c_str(), "abc");
	EXPECT_EQ(s.allocated(), 500);

	// Sizing a shared body gives the sizing string its own.
	str t("shared");
	str u(t);
	u.EnsureAlloced(2);
	EXPECT_NE(u.c_str(), t.c_str());
	EXPECT_STREQ(u.c_str(), "shared");
}

TEST(Str, AssignFromText)
{
	str s("abcdef");
	s = s.c_str();  // its own data: nothing to do
	EXPECT_STREQ(s.c_str(), "abcdef");

	const char *before = s.c_str();
	s = s.c_str() + 2;  // a tail of itself slides to the front in place
	EXPECT_STREQ(s.c_str(), "cdef");
	EXPECT_EQ(s.length(), 4);
	EXPECT_EQ(s.c_str(), before);

	str shared("0123456789");
	str owner(shared);
	shared = shared.c_str() + 5;
	EXPECT_STREQ(shared.c_str(), "56789");
	EXPECT_STREQ(owner.c_str(), "0123456789");

	s = (const char *)nullptr;
	EXPECT_STREQ(s.c_str(), "");
	EXPECT_EQ(s.length(), 0);
	str fromNull((const char *)nullptr);
	EXPECT_STREQ(fromNull.c_str(), "");

	// A longer text than the body holds.
	s = "a text longer than twenty characters";
	EXPECT_EQ(s.length(), 36);
	EXPECT_EQ(s.allocated(), 40);
}

TEST(Str, Concatenation)
{
	const str a("foo"), b("bar");
	EXPECT_STREQ((a + b).c_str(), "foobar");
	EXPECT_STREQ((a + "baz").c_str(), "foobaz");
	EXPECT_STREQ(("pre" + a).c_str(), "prefoo");
	EXPECT_STREQ((a + '!').c_str(), "foo!");
	EXPECT_STREQ(a.c_str(), "foo");

	// Appending a string to itself, also when the growth moves the body.
	str s("0123456789012345678");  // 19 characters in 20 bytes
	s += s;
	EXPECT_EQ(s.c_str(), std::string("0123456789012345678") + "0123456789012345678");
	str t("abcdefghijklmnopqrs");
	t += t.c_str() + 10;
	EXPECT_STREQ(t.c_str(), "abcdefghijklmnopqrsklmnopqrs");
	str u("xyz");
	str v(u);
	u += u;
	EXPECT_STREQ(u.c_str(), "xyzxyz");
	EXPECT_STREQ(v.c_str(), "xyz");

	s = "x";
	s += (const char *)nullptr;
	s += "";
	EXPECT_STREQ(s.c_str(), "x");
}

TEST(Str, NumbersAreAppendedAsText)
{
	str s;
	s += -5;
	EXPECT_STREQ(s.c_str(), "-5");
	EXPECT_EQ(s.length(), 2);

	const struct {
		str got;
		const char *expected;
	} cases[] = {
	    {str("v") + 1.5f, "v1.500000"},
	    {str("i") + INT_MIN, "i-2147483648"},
	    {str("u") + 4000000000u, "u4000000000"},
	    {str() + -FLT_MAX, "-340282346638528859811704183484516925440.000000"},
	};
	for (const auto &c : cases) {
		EXPECT_STREQ(c.got.c_str(), c.expected);
		EXPECT_EQ(c.got.length(), (int)strlen(c.expected));
	}

	// The left operand is shared, then left alone by the append.
	const str base("n=");
	const str r = base + 42;
	EXPECT_STREQ(r.c_str(), "n=42");
	EXPECT_STREQ(base.c_str(), "n=");

	str ch;
	ch += 'A';  // a character, not its number
	EXPECT_STREQ(ch.c_str(), "A");
}

TEST(Str, CapLengthAndSlashes)
{
	str a("path\\to\\file");
	str b(a);
	b.CapLength(100);  // not longer: nothing, still shared
	b.CapLength(b.length());
	EXPECT_EQ(a.c_str(), b.c_str());
	b.CapLength(4);
	EXPECT_STREQ(b.c_str(), "path");
	EXPECT_EQ(b.length(), 4);
	EXPECT_STREQ(a.c_str(), "path\\to\\file");
	b.CapLength(-3);
	EXPECT_STREQ(b.c_str(), "");

	str c(a);
	c.BackSlashesToSlashes();
	EXPECT_STREQ(c.c_str(), "path/to/file");
	EXPECT_STREQ(a.c_str(), "path\\to\\file");
}

TEST(Str, CharacterAccess)
{
	str a("abc");
	const str &ca = a;
	EXPECT_EQ(ca[1], 'b');
	EXPECT_EQ(ca[3], 0);
	EXPECT_EQ(ca[-1], 0);

	str b(a);
	b[5] = 'x';  // out of range: a dummy byte, the text untouched
	b[-1] = 'y';
	EXPECT_STREQ(b.c_str(), "abc");
	EXPECT_EQ(a.c_str(), b.c_str());  // and no copy was made
	EXPECT_EQ(b[7], 0);               // a stray write does not come back
}

TEST(Str, CaseHelpers)
{
	char text[] = "MiXeD 123";
	EXPECT_EQ(str::tolower(text), text);
	EXPECT_STREQ(text, "mixed 123");
	EXPECT_STREQ(str::toupper(text), "MIXED 123");

	str a("Name");
	str b(a);
	b.toupper();
	EXPECT_STREQ(b.c_str(), "NAME");
	EXPECT_STREQ(a.c_str(), "Name");
	a.tolower();
	EXPECT_STREQ(a.c_str(), "name");
}

TEST(Str, Comparisons)
{
	const struct {
		const char *a, *b;
		int n, icmp, icmpn, cmp, cmpn;
	} cases[] = {
	    {"abc", "ABC", 3, 0, 0, 1, 1},
	    {"abc", "abd", 2, -1, 0, -1, 0},
	    {"abd", "abc", 3, 1, 1, 1, 1},
	    {"ab", "abc", 5, -1, -1, -1, -1},
	    {"abc", "xyz", 0, -1, 0, -1, 0},
	    {"\x80", "A", 1, -1, -1, -1, -1},  // high bytes sort before ASCII
	    {"_", "a", 1, 1, 1, -1, -1},       // folding goes to upper case
	    {"", nullptr, 1, 0, 0, 0, 0},      // null counts as empty
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.a) + " / " + (c.b ? c.b : "(null)"));
		EXPECT_EQ(str::icmp(c.a, c.b), c.icmp);
		EXPECT_EQ(str::icmpn(c.a, c.b, c.n), c.icmpn);
		EXPECT_EQ(str::cmp(c.a, c.b), c.cmp);
		EXPECT_EQ(str::cmpn(c.a, c.b, c.n), c.cmpn);
	}

	const str s("Hello");
	EXPECT_TRUE(s == "Hello");
	EXPECT_TRUE("Hello" == s);
	EXPECT_TRUE(s == str("Hello"));
	EXPECT_TRUE(s != "hello");  // equality is case-sensitive
	EXPECT_TRUE("hello" != s);
	EXPECT_EQ(s.icmp("HELLO"), 0);
	EXPECT_EQ(s.cmp("Help"), -1);
	EXPECT_EQ(s.icmpn("HELP", 3), 0);
}

TEST(Str, IsNumeric)
{
	const struct {
		const char *text;
		bool numeric;
	} cases[] = {
	    {"", true},     {"-", true},     {"12", true},    {"-1.5", true},   {".5", true},  {"7.", true},
	    {"1.2.3", false}, {"..", false}, {"1a", false},   {"+1", false},    {"--1", false}, {" 1", false},
	    {"1-", false},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(str::isNumeric(c.text), c.numeric) << '"' << c.text << '"';
	}
	EXPECT_TRUE(str("-3.25").isNumeric());
}

TEST(Str, SnprintfIsBoundedAndTerminated)
{
	char buf[4];
	memset(buf, 'z', sizeof(buf));
	EXPECT_EQ(str::snprintf(buf, sizeof(buf), "%s-%d", "abcdef", 12), 3);
	EXPECT_STREQ(buf, "abc");

	EXPECT_EQ(str::snprintf(buf, sizeof(buf), "%d", 123), 3);
	EXPECT_STREQ(buf, "123");
	EXPECT_EQ(str::snprintf(buf, sizeof(buf), "%c", 'q'), 1);
	EXPECT_STREQ(buf, "q");

	buf[0] = 'k';
	EXPECT_EQ(str::snprintf(buf, 0, "%s", "ignored"), 0);
	EXPECT_EQ(buf[0], 'k');

	std::string big(100000, 'x');
	char large[8];
	EXPECT_EQ(str::snprintf(large, sizeof(large), "%s", big.c_str()), 7);
	EXPECT_STREQ(large, "xxxxxxx");
}
