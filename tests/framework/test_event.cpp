// Event definitions, the name registry, typed argument values, copies, the
// node pool and the argument definitions built from formats and names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/event.h"
#include "framework/event_argdef.h"
#include "tests/framework/support_classes.h"

using namespace fwtest;

// Definitions made here live as long as the registry entries they make.
static mEvent EV_Case_First("fwCaseName", EVFLAG_DEFAULT, nullptr, nullptr, nullptr);
// Static definitions in one file are constructed from top to bottom, so the spelling fwCaseName is
// registered first and this one joins its number. It is also the only one of the two with
// documentation.
static mEvent EV_Case_Second("FWCASENAME", EVFLAG_DEFAULT, nullptr, nullptr, "Same name, other case.");
static mEvent EV_Hidden_Doc("_fw_hidden", EVFLAG_DEFAULT, "s", "x", "Not listed.");
// The order of these three matters: the first sets the cheat bit, the second has default flags and
// changes nothing, and the third adds the console bit.
static mEvent EV_Flagged("fw_flagged", EVFLAG_CHEAT, nullptr, nullptr, nullptr);
static mEvent EV_Flagged_Again("fw_flagged", EVFLAG_DEFAULT, nullptr, nullptr, nullptr);
static mEvent EV_Flagged_More("fw_flagged", EVFLAG_CONSOLE, nullptr, nullptr, nullptr);

// Compares addresses and not names, because several definitions can share one name and number
// while only some of them are listed.
static bool Listed(const mEvent &def)
{
	for (int i = 1; i <= mEvent::eventDefList->NumObjects(); i++) {
		if (mEvent::eventDefList->ObjectAt(i) == &def) {
			return true;
		}
	}
	return false;
}

TEST(EventRegistry, NumbersNamesByFirstRegistrationIgnoringCase)
{
	EXPECT_STREQ(mEvent::commandList->ObjectAt(1)->c_str(), "NULL");
	// Number 1 is taken by the NULL event, which leaves 0 free to mean that no event was found.
	EXPECT_EQ(mNullEvent.eventNumber, 1);
	EXPECT_STREQ(mNullEvent.getName(), "NULL");

	EXPECT_EQ(EV_Case_First.eventNumber, EV_Case_Second.eventNumber);
	// A later definition takes over the number and the spelling of the first.
	EXPECT_STREQ(EV_Case_Second.getName(), "fwCaseName");
	EXPECT_EQ(mEvent::FindEvent("FwCaSeNaMe"), EV_Case_First.eventNumber);
	EXPECT_EQ(mEvent::Exists("fwcasename"), 1);
	EXPECT_EQ(mEvent::FindEvent("fw_never_defined"), 0);
	EXPECT_EQ(mEvent::FindEvent((const char *)nullptr), 0);

	// Numbers are handed out in order; the response-list length follows.
	const int before = mEvent::NumEventCommands();
	// Numbers start at 1, so an array indexed by event number needs one slot more than there are
	// names. The same value is therefore the number that the next new name gets.
	EXPECT_EQ(before, mEvent::commandList->NumObjects() + 1);
	// This local definition has no documentation, so eventDefList does not keep a pointer to it
	// after the test ends.
	mEvent fresh("fw_fresh_name", EVFLAG_DEFAULT, nullptr, nullptr, nullptr);
	EXPECT_EQ(fresh.eventNumber, before);
	EXPECT_EQ(mEvent::NumEventCommands(), before + 1);
	// A new name only marks the sorted order as outdated; the sorting waits until a lookup needs
	// it.
	EXPECT_EQ(mEvent::dirtylist, 1);

	// The next lookup sorts first; a repeated lookup is a first-search hit.
	const int hits = mEvent::numfirstsearch;
	EXPECT_EQ(mEvent::FindEvent("FW_FRESH_NAME"), fresh.eventNumber);
	EXPECT_EQ(mEvent::dirtylist, 0);
	EXPECT_EQ(mEvent::FindEvent("fw_fresh_name"), fresh.eventNumber);
	// Only the second lookup adds a hit, as the one before it had to sort and search.
	EXPECT_EQ(mEvent::numfirstsearch, hits + 1);
	// Each name is compared with its predecessor, hence the start at 2. MapSortedEventIndex turns
	// a sorted position into an event number, which then indexes commandList. Strictly smaller
	// also rules out two names that differ only in case.
	for (int i = 2; i <= mEvent::sortedList->NumObjects(); i++) {
		ASSERT_LT(strcasecmp(mEvent::commandList->ObjectAt(mEvent::MapSortedEventIndex(i - 1))->c_str(),
		                    mEvent::commandList->ObjectAt(mEvent::MapSortedEventIndex(i))->c_str()),
		          0);
	}

	// Flags: the first registration sets them, later explicit ones add bits.
	EXPECT_EQ(EV_Flagged.GetFlags(), EVFLAG_CHEAT);
	// A definition keeps the flags known when it was constructed, so EV_Flagged still shows cheat
	// alone while the registry entry has gained console. The third definition and an event made
	// now by name see both bits.
	EXPECT_EQ(mEvent::flagList->ObjectAt(EV_Flagged.eventNumber), EVFLAG_CHEAT | EVFLAG_CONSOLE);
	EXPECT_EQ(EV_Flagged_More.GetFlags(), EVFLAG_CHEAT | EVFLAG_CONSOLE);
	EXPECT_EQ(mEvent("fw_flagged").GetFlags(), EVFLAG_CHEAT | EVFLAG_CONSOLE);

	// Only documented definitions whose names do not begin with '_' are listed.
	EXPECT_TRUE(Listed(EV_Case_Second));
	EXPECT_FALSE(Listed(EV_Case_First));
	EXPECT_FALSE(Listed(EV_Hidden_Doc));
	EXPECT_TRUE(Listed(EV_TestAnimal_Eat));
}

TEST(EventRegistry, EventsByNameAndNumber)
{
	// The capture has to exist before the table, because the constructors print while the table is
	// being filled. They run in row order, so the messages can be compared as one joined text.
	PrintCapture capture;
	const struct {
		const char *what;
		mEvent event;
		int number;
		const char *name;
		// Null marks the row whose message contains the size of the registry, which is known only
		// at run time.
		const char *printed;
	} cases[] = {
		{"by name", mEvent("TEST_EAT"), EV_TestAnimal_Eat.eventNumber, "test_eat", ""},
		{"by str", mEvent(str("test_fly")), EV_TestBird_Fly.eventNumber, "test_fly", ""},
		{"by number", mEvent(EV_TestOwl_Hoot.eventNumber), EV_TestOwl_Hoot.eventNumber, "test_hoot", ""},
		{"unknown name", mEvent("fw_nothing"), 0, "NULL", "Event 'fw_nothing' does not exist.\n"},
		{"number 0", mEvent(0), 0, "NULL", "Event 0 out of range.\n"},
		{"number past the end", mEvent(mEvent::NumEventCommands()), 0, "NULL", nullptr},
		{"Find", mEvent::Find("Test_Sleep"), EV_TestAnimal_Sleep.eventNumber, "test_sleep", ""},
		{"Find unknown", mEvent::Find("fw_nothing"), 1, "NULL", ""},
	};
	const std::string printed = capture.text();
	std::string expected;
	// An unknown name or bad number leaves the event with number 0 and prints a message, whereas
	// Find quietly answers with event 1. Both report their name as NULL.
	for (const auto &c : cases) {
		EXPECT_EQ(c.event.eventNumber, c.number) << c.what;
		EXPECT_STREQ(c.event.getName(), c.name) << c.what;
		EXPECT_EQ(c.event.documentation, nullptr) << c.what;
		EXPECT_EQ(c.event.formatSpec, nullptr) << c.what;
		EXPECT_EQ(c.event.auxNumber, -1) << c.what;
		expected += c.printed ? c.printed : "Event " + std::to_string(mEvent::NumEventCommands()) + " out of range.\n";
	}
	EXPECT_EQ(printed, expected);

	capture.clear();
	EV_TestAnimal_Eat.printInfo();
	EXPECT_EQ(capture.text(), "event 'test_eat' is number " + std::to_string(EV_TestAnimal_Eat.eventNumber) + "\n");
}

// ---------------------------------------------------------------------------
// Argument values: every representation of every kind of value.

struct ConversionCase {
	const char *what;
	mEventVar value;
	// What each getter must return for value, whatever type it was made with.
	const char *string;
	int integer;
	float real;
	Vector vector;
	int isVector, isNumeric;
};

// Built as an integer and then relabelled. The mask has bit 2 clear, which says that the integer
// form is present and the other three still have to be derived.
static mEventVar Entity(int number)
{
	mEventVar v(number);
	v.type = EVARG_ENTITY;
	v.staleMask = 0x7FFB;
	return v;
}

// Made from text, so the string form is the one present. Its other forms come from reading that
// text as a number, which is why "true" gives 0 in the table.
static mEventVar Boolean(const char *text)
{
	mEventVar v(text);
	v.type = EVARG_BOOLEAN;
	return v;
}

TEST(EventArguments, ConversionsBetweenRepresentations)
{
	// Floats are cut toward zero, 2.9 to 2 and -2.9 to -2, and 1e20 is held at the largest int.
	// Text is read as far as it parses: "12a" gives 12 but is not numeric, and "(1 2 3)" gives 0
	// as a number because of the parenthesis. As a vector, text supplies up to three numbers and
	// the rest stay zero, so "1.2.3" is read as 1.2 followed by .3.
	const ConversionCase cases[] = {
		{"integer", mEventVar(7), "7", 7, 7.0f, Vector(0, 0, 0), 0, 1},
		{"negative integer", mEventVar(-40), "-40", -40, -40.0f, Vector(0, 0, 0), 0, 1},
		{"float", mEventVar(2.9f), "2.900000", 2, 2.9f, Vector(0, 0, 0), 0, 1},
		{"negative float", mEventVar(-2.9f), "-2.900000", -2, -2.9f, Vector(0, 0, 0), 0, 1},
		{"huge float", mEventVar(1e20f), "100000002004087734272.000000", 0x7FFFFFFF, 1e20f, Vector(0, 0, 0), 0, 1},
		{"vector", mEventVar(Vector(1, -2.5f, 3)), "(1.000000 -2.500000 3.000000)", 0, 0.0f, Vector(1, -2.5f, 3), 1, 0},
		{"string vector", mEventVar("(1 2 3)"), "(1 2 3)", 0, 0.0f, Vector(1, 2, 3), 1, 0},
		{"string vector, no parenthesis", mEventVar("4 5"), "4 5", 4, 4.0f, Vector(4, 5, 0), 0, 0},
		{"string number", mEventVar("-12.5"), "-12.5", -12, -12.5f, Vector(-12.5f, 0, 0), 0, 1},
		{"two dots", mEventVar("1.2.3"), "1.2.3", 1, 1.2f, Vector(1.2f, 0.3f, 0), 0, 0},
		{"trailing letter", mEventVar("12a"), "12a", 12, 12.0f, Vector(12, 0, 0), 0, 0},
		{"empty string", mEventVar(""), "", 0, 0.0f, Vector(0, 0, 0), 0, 1},
		{"null text", mEventVar((const char *)nullptr), "", 0, 0.0f, Vector(0, 0, 0), 0, 1},
		{"word", mEventVar("apple"), "apple", 0, 0.0f, Vector(0, 0, 0), 0, 0},
		{"entity", Entity(12), "*12", 12, 12.0f, Vector(0, 0, 0), 0, 0},
		{"boolean", Boolean("true"), "true", 0, 0.0f, Vector(0, 0, 0), 0, 0},
		{"spare slot", mEventVar(), "0", 0, 0.0f, Vector(0, 0, 0), 0, 1},
	};
	for (const auto &c : cases) {
		// The getters store what they derive in the value and clear its stale bit, so they work on
		// a copy and the row keeps its original mask for the last check.
		mEventVar v = c.value;
		EXPECT_STREQ(v.GetString(nullptr), c.string) << c.what;
		EXPECT_EQ(v.GetInteger(nullptr), c.integer) << c.what;
		EXPECT_FLOAT_EQ(v.GetFloat(nullptr), c.real) << c.what;
		EXPECT_EQ(v.GetVector(nullptr), c.vector) << c.what;
		EXPECT_EQ(v.IsVector(nullptr), c.isVector) << c.what;
		EXPECT_EQ(v.IsNumeric(nullptr), c.isNumeric) << c.what;
		EXPECT_EQ(v.staleMask, c.value.staleMask & ~0xF) << c.what;  // each derived once, then cached
	}
	// A set bit means that a form has not been derived yet. Bit 0 stands for the string, bit 1 the
	// vector, bit 2 the integer and bit 3 the float, so each constructor clears just its own.
	EXPECT_EQ(mEventVar("x").staleMask, 0x7FFE);
	EXPECT_EQ(mEventVar(Vector()).staleMask, 0x7FFD);
	EXPECT_EQ(mEventVar(1).staleMask, 0x7FFB);
	EXPECT_EQ(mEventVar(1.0f).staleMask, 0x7FF7);
}

TEST(EventArguments, AddGetAndIndexErrors)
{
	mEvent ev("test_eat");
	EXPECT_EQ(ev.NumArgs(), 0);
	PrintCapture capture;
	// Arguments are numbered from 1. A read outside the list prints a message and returns zero, an
	// empty string or a zero vector; it does not drop.
	EXPECT_EQ(ev.GetInteger(0), 0);
	EXPECT_STREQ(ev.GetString(1), "");
	EXPECT_EQ(ev.GetVector(1), Vector(0, 0, 0));
	EXPECT_EQ(ev.GetBoolean(1), 0);
	EXPECT_EQ(capture.text(), "Client: 'test_eat' : Index 0 out of range.\n"
	                          "Client: 'test_eat' : Index 1 out of range.\n"
	                          "Client: 'test_eat' : Index 1 out of range.\n"
	                          "Client: 'test_eat' : Index 1 out of range.\n");

	str shared("seeds");
	ev.AddString(shared);
	EXPECT_EQ(ev.args->MaxObjects(), 1);
	ev.AddInteger(3);
	ev.AddFloat(0.5f);
	Vector v(1, 2, 3);
	ev.AddVector(v);
	// A null token is stored as an empty string, so it still takes up an argument position.
	ev.AddToken(nullptr);
	EXPECT_EQ(ev.args->MaxObjects(), 8);  // 1, 2, 4, 8
	EXPECT_EQ(ev.NumArgs(), 5);
	// Both sides are character pointers, so this compares addresses and would fail for an equal
	// but separate text.
	EXPECT_EQ(ev.GetString(1), shared.c_str());  // shares the body
	EXPECT_EQ(ev.GetInteger(2), 3);
	EXPECT_EQ(ev.GetBoolean(2), 1);
	EXPECT_FLOAT_EQ(ev.GetFloat(3), 0.5f);
	EXPECT_EQ(ev.GetVector(4), v);
	EXPECT_TRUE(ev.IsVectorAt(4));
	EXPECT_TRUE(ev.IsNumericAt(3));
	EXPECT_STREQ(ev.GetToken(5), "");

	// AddTokens sizes the list for the given count at once, which gives 3 and not the 4 that
	// repeated doubling would reach.
	const char *words[] = {"a", "b", nullptr};
	mEvent tokens("test_eat");
	tokens.AddTokens(3, words);
	EXPECT_EQ(tokens.args->MaxObjects(), 3);
	EXPECT_STREQ(tokens.GetToken(2), "b");
	EXPECT_STREQ(tokens.GetToken(3), "");
}

TEST(EventCopies, CopyForDispatchAndAssignment)
{
	mEvent ev("test_eat");
	ev.AddString("corn");
	ev.AddInteger(2);
	ev.AddFloat(1.5f);
	ev.SetSource(EVSOURCE_SCRIPT);
	ev.SetLineNumber(42);
	ev.auxNumber = 9;

	mEvent copy(ev);
	EXPECT_EQ(copy.eventNumber, ev.eventNumber);
	EXPECT_EQ(copy.NumArgs(), 3);
	EXPECT_STREQ(copy.GetString(1), "corn");
	EXPECT_EQ(copy.GetLineNumber(), 42);
	EXPECT_EQ(copy.auxNumber, 9);
	// ObjectAt returns a reference, so this overwrites the second argument of ev in place; the
	// later assignment to target picks up the 5.
	ev.args->ObjectAt(2) = mEventVar(5);
	EXPECT_EQ(copy.GetInteger(2), 2);  // its own list

	// A definition's copy carries no documentation.
	mEvent fromDef(&EV_TestAnimal_Eat);
	EXPECT_EQ(fromDef.documentation, nullptr);
	EXPECT_EQ(fromDef.formatSpec, nullptr);
	EXPECT_EQ(fromDef.NumArgs(), 0);

	// The target starts with an argument of its own to show that assignment replaces the list: the
	// result has three arguments and not four.
	mEvent target("test_sleep");
	target.AddInteger(1);
	target = ev;
	EXPECT_EQ(target.eventNumber, ev.eventNumber);
	EXPECT_EQ(target.NumArgs(), 3);
	EXPECT_EQ(target.GetInteger(2), 5);
	EXPECT_EQ(target.argDefs, nullptr);
	target = mEvent("test_sleep");
	EXPECT_EQ(target.NumArgs(), 0);
	EXPECT_EQ(target.GetLineNumber(), 0);  // a line number counts only for scripts

	// The unknown name leaves number 0. Copying looks that number up in a list that starts at 1,
	// so the copy drops with the range error of the container.
	mEvent none("fw_nothing");
	EXPECT_EQ(DropMessage([&] { mEvent bad(none); }), "Container::ObjectAt : index out of range");
	EXPECT_EQ(DropMessage([&] { mEvent bad((const mEvent *)nullptr); }), "NULL Event\n");
}

TEST(EventPool, NodesAreReusedAndCounted)
{
	mEvent::InitializeEventLists();
	EXPECT_EQ(__mnumFreeEvents, 192);
	mEvent *a = new mEvent("test_eat");
	mEvent *b = new mEvent(*a);
	// An event made with new takes its node from the pool: 192 less a and b leaves 190, and
	// deleting a brings it back to 191.
	EXPECT_EQ(__mnumFreeEvents, 190);
	EXPECT_EQ(mActiveEventList.prev, b);  // appended at the tail
	EXPECT_EQ(a->next, b);
	delete a;
	EXPECT_EQ(__mnumFreeEvents, 191);
	// The active events form a ring through mActiveEventList, so with a gone b is next to the head
	// on both sides.
	EXPECT_EQ(mActiveEventList.next, b);

	// A failed copy gives its node back.
	mEvent none("fw_nothing");
	// The node has been taken before the constructor drops, so it must be unlinked and returned
	// even though no pointer ever reaches the caller.
	EXPECT_NE(DropMessage([&] { new mEvent(none); }), "");
	EXPECT_EQ(__mnumFreeEvents, 191);
	EXPECT_EQ(mActiveEventList.next, b);
	EXPECT_EQ(b->next, &mActiveEventList);

	// Beyond the free nodes the pool grows.
	std::vector<mEvent *> many;
	// With b active 191 nodes are free, so the last 9 of these 200 events need new ones. They are
	// added as required, leaving none spare, and the deleted events all stay in the pool, which
	// then holds 200.
	for (int i = 0; i < 200; i++) {
		many.push_back(new mEvent(EV_TestAnimal_Sleep));
	}
	EXPECT_EQ(__mnumFreeEvents, 0);
	for (mEvent *e : many) {
		delete e;
	}
	EXPECT_EQ(__mnumFreeEvents, 200);
	// Shutdown also empties the active ring although b was not deleted, so b must not be used
	// afterwards.
	mEvent::ShutdownEventLists();
	EXPECT_EQ(__mnumFreeEvents, 0);
	EXPECT_EQ(mActiveEventList.next, &mActiveEventList);
}

// ---------------------------------------------------------------------------
// Argument definitions from formats and names.

struct ArgDefCase {
	// names is a list separated by spaces and is paired with the letters of format in order.
	const char *format, *names;
	const char *printed;
	std::vector<std::string> args;  // "type name optional [min..max per component]"
};

// Writes a definition as short text for comparison. Bounds are given in tenths and rounded, which
// avoids comparing floats: 2.5 becomes 25. A missing bound is a dash and a component without
// bounds is left out, so i[,10] named n reads "3 n 0:-..100".
static std::string Describe(const mEventArgDef &d)
{
	std::string s = std::to_string(d.type) + " " + d.name.c_str() + (d.optional ? " opt" : "");
	for (int i = 0; i < 3; i++) {
		if (!d.minRangeUnset[i] || !d.maxRangeUnset[i]) {
			char buf[64];
			snprintf(buf, sizeof(buf), " %d:", i);
			s += buf;
			s += d.minRangeUnset[i] ? "-" : std::to_string((int)std::lround(d.minRange[i] * 10));
			s += "..";
			s += d.maxRangeUnset[i] ? "-" : std::to_string((int)std::lround(d.maxRange[i] * 10));
		}
	}
	return s;
}

TEST(EventArgDefs, FormatsAndNamesMakeDocumentedArguments)
{
	// An uppercase letter makes the argument optional. If letters and names differ in number, a
	// message is printed and the complete pairs are kept. Ranges follow their letter, one for each
	// component, and a fourth is ignored; a range without its closing bracket is reported and the
	// argument stays without bounds. In "b e" the space counts as a letter of its own and repeats
	// the type before it, while repeated spaces between names are skipped.
	const ArgDefCase cases[] = {
		{"sfi", "a b", "Client: 'fw_doc' : More format specifiers than argument names for event fw_doc\n\n",
		 {"0 a", "4 b"}},
		{"s", "a b", "Client: 'fw_doc' : More argument names than format specifiers for event fw_doc\n\n", {"0 a"}},
		{"V", "dir", "", {"1 dir opt"}},
		{"f[0,1]", "frac", "", {"4 frac 0:0..10"}},
		{"i[,10]", "n", "", {"3 n 0:-..100"}},
		{"i[5]", "n", "", {"3 n 0:50..-"}},
		{"F[2.5,]", "n", "", {"4 n opt 0:25..-"}},
		{"v[0,1][-1,1][2]", "v", "", {"1 v 0:0..10 1:-10..10 2:20..-"}},
		{"v[0,1][1,2][2,3][3,4]", "v", "", {"1 v 0:0..10 1:10..20 2:20..30"}},
		{"sd", "name order", "", {"0 name", "0 order"}},  // an unknown letter keeps the type before it
		{"dS", "order name", "", {"3 order", "0 name opt"}},
		{"f[0,1", "x", "Argument defintion x, no matching ']' found for range spec in event fw_doc.\n", {"4 x"}},
		{"b e", "flag  gap   who", "", {"2 flag", "2 gap", "5 who"}},
		{"s", nullptr, "", {}},
		{nullptr, "a", "", {}},
		{"", "", "", {}},
	};
	for (const auto &c : cases) {
		// Made without documentation text, so the definition is not listed and can go away at the
		// end of each round.
		mEvent def("fw_doc", EVFLAG_DEFAULT, c.format, c.names, nullptr);
		// Started after the definition is made, so only the messages of SetupDocumentation are
		// compared.
		PrintCapture capture;
		def.SetupDocumentation();
		EXPECT_EQ(capture.text(), c.printed) << c.format << " / " << c.names;
		std::vector<std::string> got;
		// argDefs may be null when there was nothing to build, so it is checked before the count
		// is read.
		for (int i = 1; def.argDefs && i <= def.argDefs->NumObjects(); i++) {
			got.push_back(Describe(def.argDefs->ObjectAt(i)));
		}
		EXPECT_EQ(got, c.args) << (c.format ? c.format : "null") << " / " << (c.names ? c.names : "null");
		def.DeleteDocumentation();
		EXPECT_EQ(def.argDefs, nullptr);
	}
}
