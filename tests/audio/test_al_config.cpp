// The configuration language: texts to values and bindings, the user's
// file read through the global lookups, and hostile texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "audio/al_config.h"
#include "audio/al_rcvar.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A value written out plainly: 5, f-5, #t, "text", sym, (a b), none.
std::string Describe(Rcvar v)
{
	// Null is told apart from an empty list here: a text that yields nothing reads "none", while
	// '() reads "()".
	if (!v) {
		return "none";
	}
	switch (rc_type(v)) {
	case ALRC_INTEGER:
		return std::to_string(rc_toint(v));
	case ALRC_FLOAT: {
		char buf[32];
		// The f prefix keeps floats distinct from integers, since %g drops trailing zeros: -5 is
		// held as a float and reads f-5, not -5.
		snprintf(buf, sizeof(buf), "f%g", rc_tofloat(v));
		return buf;
	}
	case ALRC_BOOL:
		return rc_tobool(v) ? "#t" : "#f";
	case ALRC_STRING:
		return "\"" + std::string(v->data.str) + "\"";
	case ALRC_SYMBOL:
		return v->data.str;
	case ALRC_CONSCELL: {
		std::string s = "(";
		Rcvar c = v;
		// Follows the cdr links until something other than a cell turns up. A proper list ends in
		// null, so rc_type must accept null. Any other tail is written after a dot: for ''a the
		// first cell holds quote and its cdr is the symbol a, giving (quote . a).
		for (; rc_type(c) == ALRC_CONSCELL; c = rc_cdr(c)) {
			s += (c == v ? "" : " ") + (rc_car(c) ? Describe(rc_car(c)) : std::string());
		}
		return s + (c ? " . " + Describe(c) : std::string()) + ")";
	}
	default:
		return rc_typestr(rc_type(v)) ? rc_typestr(rc_type(v)) : "?";
	}
}

// A library configuration with HOME pointing at a fresh folder.
class AudioConfig : public testing::Test {
public:
	void SetUp() override
	{
		home = vexltest::MakeTempDir("openalrc");
		ASSERT_FALSE(home.empty());
		// _alParseConfig looks for .openalrc under HOME, so this has to come before any parse.
		setenv("HOME", home.c_str(), 1);
	}
	void TearDown() override
	{
		// Tests that destroy the configuration themselves still reach this call, so destroying it
		// twice in a row must be harmless.
		_alDestroyConfig();
		fs::remove_all(home);
	}
	void WriteRc(const std::string &text) { vexltest::WriteText(home / ".openalrc", text); }
	fs::path home;
};

TEST_F(AudioConfig, TextsToValuesAndBindings)
{
	// The longest symbol accepted has 90 characters; one more and neither the value nor the
	// binding exists. The table keeps pointers into both strings, so they have to outlive it.
	const std::string name90(90, 'n');
	const std::string name91(91, 'n');
	// Some rows need a closer look. In (and 1 z (define w 1)) the unbound z ends the evaluation,
	// so w is never defined. A lone - or . reads as the float 0, and 1.2.3 stops at its second
	// point, giving 1.2. Parameters are bound for the call alone: a is unbound again after (f 1
	// 2).
	const struct {
		std::string text;
		std::string value;     // of the text's last expression
		const char *name;      // a binding to check afterwards, or null
		std::string bound;
	} cases[] = {
		{"(define x 5) x", "5", "x", "5"},
		{"(define x -5) x", "f-5", "x", "f-5"},
		{"(define x 1)(define x 2.5) x", "f2.5", "x", "f2.5"},
		{"'(a b)", "(a b)", nullptr, ""},
		{"(quote a b)", "(a b)", nullptr, ""},
		{"'()", "()", nullptr, ""},
		{"''a", "(quote . a)", nullptr, ""},
		{"; a comment\n(define y #t)", "#t", "y", "#t"},
		{"(define y #f)\n; the last line", "#f", "y", "#f"},
		{"(and 1 z (define w 1))", "#f", "w", "none"},
		{"(and #f)", "#t", nullptr, ""},
		{"(and)", "#t", nullptr, ""},
		{"(define s \"dev dsp\") s", "\"dev dsp\"", nullptr, ""},
		{"'(12)", "(12)", nullptr, ""},
		{"'(1 2.5 -3 - . 1.2.3)", "(1 f2.5 f-3 f0 f0 f1.2)", nullptr, ""},
		{"'(0x10 12abc #tx)", "(0x10 12abc #t x)", nullptr, ""},
		{"#p0x10", "none", nullptr, ""},
		{"(define f '(fn (a b) (and a b))) (f 1 2)", "#t", "a", "none"},
		{"(define g '(fn (a) a)) (g 7)", "7", "g", "(fn (a) a)"},
		{"(define " + name90 + " 1) " + name90, "1", name90.c_str(), "1"},
		{"(define " + name91 + " 1) " + name91, "none", name91.c_str(), "none"},
		{"(load-extension \"libnothing.so\")", "#f", nullptr, ""},
		{"(load-extension 5)", "none", nullptr, ""},
		{"(1 2)", "none", nullptr, ""},
		{"(undefined 2)", "none", nullptr, ""},
		{"x)", "none", nullptr, ""},
		{"", "none", nullptr, ""},
		{" \n\t", "none", nullptr, ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		// A fresh configuration per row keeps one row's definitions, such as x, from satisfying
		// the next.
		_alParseConfig();
		EXPECT_EQ(Describe(rc_eval(c.text.c_str())), c.value);
		if (c.name) {
			EXPECT_EQ(Describe(rc_lookup(c.name)), c.bound);
		}
		_alDestroyConfig();
	}
}

TEST_F(AudioConfig, StringsKeepTheirLength)
{
	_alParseConfig();
	Rcvar s = rc_eval("\"dev dsp\"");
	ASSERT_EQ(rc_type(s), ALRC_STRING);
	// The length counts characters without a terminator: "dev dsp" is 3 + 1 + 4 - 1 = 7.
	EXPECT_EQ(s->len, 7);
	char buf[8];
	// The size counts characters to copy, not the terminator: 3 writes "dev" and a closing zero
	// into buf, which starts uninitialised, so four bytes are needed.
	EXPECT_EQ(rc_tostr0(s, buf, 3), &scmtrue);
	EXPECT_STREQ(buf, "dev");
	EXPECT_EQ(rc_symtostr0(s, buf, 3), nullptr);
	EXPECT_TRUE(rc_strequal(rc_eval("'dev"), rc_eval("\"dev\"")));
}

TEST_F(AudioConfig, DeviceStringDefinesEachPair)
{
	_alParseConfig();
	// The outer quote leaves the inner 'read unevaluated; defining the pair evaluates it, so
	// direction ends up as the plain symbol read. The pair (9 1) has no symbol to bind and must
	// not disturb the others.
	Rcvar spec = rc_eval("'( (sampling-rate 22050) (direction 'read) (9 1) )");
	rc_foreach(spec, rc_define_list);
	EXPECT_EQ(Describe(rc_lookup("sampling-rate")), "22050");
	EXPECT_EQ(Describe(rc_lookup("direction")), "read");
	ASSERT_NE(rc_member(spec, rc_car(spec)), nullptr);
	Rcvar directions = rc_eval("'(write read)");
	// The result is the rest of the list from the match on, not the matching element, hence the
	// comparison with the second cell.
	EXPECT_EQ(rc_lookup_list(directions, "'read"), rc_cdr(directions));
	EXPECT_EQ(rc_lookup_list(directions, "'both"), nullptr);

	testing::internal::CaptureStdout();
	rc_print(rc_eval("'(a 1 #t \"s\")"));
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "( a 1 #t s )\n");
}

TEST_F(AudioConfig, UserFileThroughGlobalLookups)
{
	WriteRc("; listener\n(define listener-position '(1 2 3.5))\n(define source-looping #t)\n(define rate 22050.7)\n\n\n");
	EXPECT_EQ(_alParseConfig(), 1);

	float v[4] = {0, 0, 0, -1};
	EXPECT_EQ(_alGetGlobalVector("listener-position", ALRC_FLOAT, 3, v), 1);
	EXPECT_EQ(v[0], 1.0f);
	EXPECT_EQ(v[1], 2.0f);
	EXPECT_EQ(v[2], 3.5f);
	// A list shorter than the count asked for is a failure, not a partial success.
	EXPECT_EQ(_alGetGlobalVector("listener-position", ALRC_FLOAT, 4, v), 0);
	int iv[3] = {};
	EXPECT_EQ(_alGetGlobalVector("listener-position", ALRC_INTEGER, 3, iv), 1);
	// Floats are cut, not rounded, when integers are asked for: 3.5 gives 3, and below 22050.7
	// gives 22050.
	EXPECT_EQ(iv[2], 3);
	EXPECT_EQ(_alGetGlobalVector("listener-position", ALRC_BOOL, 3, iv), 0);
	EXPECT_EQ(_alGetGlobalVector("source-looping", ALRC_FLOAT, 1, v), 0);

	unsigned char b = 0;
	EXPECT_EQ(_alGetGlobalScalar("source-looping", ALRC_BOOL, &b), 1);
	EXPECT_EQ(b, 1);
	int rate = 0;
	EXPECT_EQ(_alGetGlobalScalar("rate", ALRC_INTEGER, &rate), 1);
	EXPECT_EQ(rate, 22050);
	int speakers = 0;
	// The file never sets speaker-num, so this value is a default that survives the reading of the
	// user's file.
	EXPECT_EQ(_alGetGlobalScalar("speaker-num", ALRC_INTEGER, &speakers), 1);
	EXPECT_EQ(speakers, 2);
	float f = 0;
	EXPECT_EQ(_alGetGlobalScalar("listener-position", ALRC_FLOAT, &f), 0);
	EXPECT_EQ(_alGetGlobalScalar("unbound", ALRC_FLOAT, &f), 0);
	EXPECT_EQ(_alGetGlobalScalar("rate", ALRC_STRING, &f), 0);
	EXPECT_EQ(_alGetGlobalScalar("rate", ALRC_FLOAT, nullptr), 0);
}

TEST_F(AudioConfig, MissingOrEmptyFileKeepsTheDefaults)
{
	const struct {
		const char *what;
		// Plain function pointers cannot capture the test, so each step receives the fixture as
		// its argument.
		void (*prepare)(AudioConfig *);
	} cases[] = {
		{"missing", [](AudioConfig *) {}},
		{"empty", [](AudioConfig *t) { t->WriteRc(""); }},
		{"line feeds only", [](AudioConfig *t) { t->WriteRc("\n\n"); }},
		{"a folder", [](AudioConfig *t) { fs::create_directory(t->home / ".openalrc"); }},
		{"HOME unset", [](AudioConfig *) { unsetenv("HOME"); }},
		{"HOME too long", [](AudioConfig *) { setenv("HOME", std::string(5000, 'h').c_str(), 1); }},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// Undoes the previous row, which may have left a file, a folder or a changed HOME.
		fs::remove_all(home / ".openalrc");
		setenv("HOME", home.c_str(), 1);
		c.prepare(this);
		EXPECT_EQ(_alParseConfig(), 0);
		EXPECT_EQ(Describe(rc_lookup("display-banner")), "#t");
		EXPECT_EQ(Describe(rc_lookup("source-gain")), "f1");
		_alDestroyConfig();
	}
}

// A named pipe in the file's place is not read: opening a device must not
// wait for a writer. Should the reading wait all the same, the guard opens
// the pipe's other end after a while to let it go, and says so.
TEST_F(AudioConfig, ANamedPipeInTheFilesPlaceIsNotWaitedFor)
{
	const fs::path rc = home / ".openalrc";
	ASSERT_EQ(mkfifo(rc.c_str(), 0600), 0);
	std::atomic<bool> done{false}, waited{false};
	std::thread guard([&] {
		// Up to 100 naps of 50 ms, about five seconds, before the parse is taken to be stuck.
		for (int i = 0; i < 100 && !done; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		// A non-blocking open for writing fails on a pipe nobody has open for reading, so a valid
		// descriptor proves a reader is there. Closing it gives that reader end of file.
		const int fd = done ? -1 : open(rc.c_str(), O_WRONLY | O_NONBLOCK);
		if (fd >= 0) {
			waited = true;
			close(fd);
		}
	});
	EXPECT_EQ(_alParseConfig(), 0);
	// Set before the join, so the guard leaves after its current nap instead of running its full
	// time.
	done = true;
	guard.join();
	EXPECT_FALSE(waited);
	EXPECT_EQ(Describe(rc_lookup("display-banner")), "#t");
}

TEST_F(AudioConfig, HostileTextsGiveNoValue)
{
	const std::string longSymbol(200, 's');
	// Deep enough that a reader recursing once per bracket without a limit would exhaust the
	// stack.
	const std::string nested(100000, '(');
	const std::string quotes(100000, '\'');
	std::string longList = "'(";
	for (int i = 0; i < 100000; i++) {
		longList += "1 ";
	}
	const struct {
		const char *what;
		std::string text;
	} cases[] = {
		{"long symbol", "(define x " + longSymbol + ")"},
		{"long string", "(define x \"" + longSymbol + "\")"},
		{"long number", "(define x " + std::string(200, '9') + ")"},
		{"nested lists", "(define x 1)" + nested},
		{"nested quotes", quotes + "x"},
		{"self-calling function", "(define f '(fn (a) (f a))) (f 1)"},
		{"function binding copies of itself", "(define f '(fn (a b c d e) (f f f f f f))) (f f f f f f)"},
		{"unterminated string", "(define x \"abc"},
		{"unterminated string after a value", "(define x 5) \"abc"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		_alParseConfig();
		// A failure anywhere voids the whole result: (define x 5) followed by an unterminated
		// string gives none, not 5.
		EXPECT_EQ(Describe(rc_eval(c.text.c_str())), "none");
		_alDestroyConfig();
	}

	// A function calling itself twice runs out of budget rather than for ever,
	// and a very long flat list is read, copied and freed without recursion.
	_alParseConfig();
	rc_eval("(define f '(fn () (and (f) (f)))) (f)");
	// Running out of budget must not carry over: the next evaluation starts with its own and still
	// yields 3.
	EXPECT_EQ(Describe(rc_eval("(define x 3) x")), "3");
	rc_eval(("(define big " + longList + ")").c_str());
	int first = 0;
	// One element may be taken from a longer list; only asking for too many fails.
	EXPECT_EQ(_alGetGlobalVector("big", ALRC_INTEGER, 1, &first), 1);
	EXPECT_EQ(first, 1);
	_alDestroyConfig();

	// The same through the user's file.
	WriteRc(nested);
	// A file whose text cannot be read counts like a missing one and returns 0.
	EXPECT_EQ(_alParseConfig(), 0);
}

}  // namespace
