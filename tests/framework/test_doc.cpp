// The listings and documentation of events and classes, through the
// client's console commands, for the test hierarchy TestOwl -> TestBird ->
// TestAnimal -> Listener -> Class. Files go to a scratch output directory.
#include <gtest/gtest.h>

#include <string>

#include "client/client.h"
#include "common/cmd.h"
#include "common/cvar.h"
#include "common/files.h"
#include "framework/class_doc.h"
#include "framework/listener.h"
#include "tests/framework/support_classes.h"
#include "tests/support/headless_renderer.h"
#include "tests/framework/support_fs.h"

using namespace fwtest;

// Definitions enter the registry when they are constructed, so these three are present in each
// test below. Their flags cover the marks of the listings: * for console, % for cache and C for
// cheat.
static mEvent EV_Marks_ConsoleCache("zz_marks_console", EVFLAG_CONSOLE | EVFLAG_CACHE, nullptr, nullptr,
                                    "Console and cache.");
static mEvent EV_Marks_Cheat("zz_marks_cheat", EVFLAG_CHEAT, "e", "target", "Cheat.");
// The one hidden event: it is left out of the printed entries and totals and only shows up in the
// suppressed count.
static mEvent EV_Marks_Hidden("zz_marks_hidden", EVFLAG_HIDDEN, nullptr, nullptr, "Hidden.");

static const std::string STARS = "********************************************************\n";

// Brings the client up around each test so that its cl_ commands exist, and runs them as typed
// console lines whose output is compared as text. The headless renderer is put in place before
// CL_Init. Developer mode is on by default because some of the output, such as the class tree,
// appears only then; tests switch it off to check the difference.
class DocTest : public testing::Test {
protected:
	void SetUp() override
	{
		vexltest::UseHeadlessRenderer();
		CL_Init();
		SetDeveloper(true);
	}
	void TearDown() override
	{
		SetDeveloper(false);
		CL_Shutdown();
		// The commands are removed by name so that the next CL_Init registers them from a clean
		// start. A console command added to this set of listings needs its name here too.
		for (const char *name : {"cl_eventlist", "cl_eventhelp", "cl_dumpevents", "cl_pendingevents", "cl_classlist",
		                         "cl_classtree", "cl_classevents", "cl_dumpclassevents", "cl_dumpallclasses"}) {
			Cmd_RemoveCommand(name);
		}
	}

	// The capture exists only for the duration of the command, so the result holds what that one
	// command printed and nothing from earlier ones.
	static std::string Console(const char *command)
	{
		PrintCapture capture;
		Cmd_ExecuteString(command);
		return capture.text();
	}

	// Event numbers depend on the order of registration, so the expected text takes them from the
	// definition. They are padded to four columns: number 1 becomes three spaces and a 1.
	static std::string Number(const mEvent &def)
	{
		char buf[16];
		snprintf(buf, sizeof(buf), "%4d", def.eventNumber);
		return buf;
	}

	// The closing lines shared by the listing and the documentation. The suppressed line is not
	// part of it, because it is missing without developer mode.
	static std::string Legend(int printed, int total)
	{
		return "\n* = console command.\nC = cheat command.\n% = cache command.\n\nPrinted " + std::to_string(printed) +
		       " of " + std::to_string(total) + " total commands.\n";
	}
};

TEST_F(DocTest, EventListWithMarksAndPrefix)
{
	const int total = mEvent::sortedList->NumObjects() - 1;  // all but the hidden one
	// The prefix is matched ignoring case and the result is in name order, so the cheat event
	// comes first although it was defined second. The marks take three characters, blank or not,
	// which keeps the names aligned.
	EXPECT_EQ(Console("cl_eventlist zz_MARKS"), Number(EV_Marks_Cheat) + " : C  zz_marks_cheat\n" +
	                                                  Number(EV_Marks_ConsoleCache) + " : *% zz_marks_console\n" +
	                                                  Legend(2, total) + "Suppressed 1 commands.\n");
	// The hidden event does not begin with test_f and is still counted as suppressed, so that
	// count does not depend on the prefix.
	EXPECT_EQ(Console("cl_eventlist test_f"), Number(EV_TestBird_Fly) + " :    test_fly\n" + Legend(1, total) +
	                                              "Suppressed 1 commands.\n");
	SetDeveloper(false);
	const std::string all = Console("cl_eventlist");
	// Without a prefix the listing covers names registered throughout the program, so only single
	// lines are looked for. The reserved event NULL, number 1, is among them.
	EXPECT_NE(all.find("   1 :    NULL\n"), std::string::npos);
	EXPECT_NE(all.find(Legend(total, total)), std::string::npos);
	EXPECT_EQ(all.find("Suppressed"), std::string::npos);
}

// An expected block starts with a blank line and four columns that hold the marks or stay empty.
// Square brackets enclose an optional argument.
static const std::string eatDoc = "\n    test_eat( String food, [ Integer amount ] )\n\t\t- Eats some food.\n";
// A line break in the description continues on a new line with the same two tabs but without the
// dash.
static const std::string sleepDoc = "\n    test_sleep\n\t\t- Sleeps.\n\t\tSnores.\n";
static const std::string flyDoc =
    "\n    test_fly( Vector direction, [ Float speed<0.00...1.00> ] )\n\t\t- Flies away.\n";
// A missing lower bound of an integer range is printed as min_integer, while a range with both
// float bounds, as in flyDoc, shows two decimals each.
static const std::string hootDoc = "\n    test_hoot( Integer times<min_integer...10> )\n\t\t- Hoots at night.\n";

TEST_F(DocTest, EventDocumentationToConsoleAndFile)
{
	ScratchFiles files;
	// Documentation is printed from eventDefList, which holds documented definitions, while the
	// listing above counts names in sortedList; the two totals need not agree. The hidden event is
	// subtracted here as well.
	const int total = mEvent::eventDefList->NumObjects() - 1;
	const std::string expected = "\nCommand Documentation\n=====================\n" + eatDoc + sleepDoc + flyDoc +
	                             hootDoc + Legend(4, total) + "Suppressed 1 commands.\n";
	// The order is that of definition, eat, sleep, fly, hoot, and not that of the alphabet. Events
	// without documentation, such as test_chain, do not appear.
	EXPECT_EQ(Console("cl_eventhelp test_"), expected);

	EXPECT_EQ(Console("cl_eventhelp zz_"), "\nCommand Documentation\n=====================\n"
	                                       "\n*% :zz_marks_console\n\t\t- Console and cache.\n"
	                                       "\nC  :zz_marks_cheat( Entity target )\n\t\t- Cheat.\n" +
	                                           Legend(2, total) + "Suppressed 1 commands.\n");

	// The prefix doubles as the file name, and the file receives the same text that the console
	// showed. Without a prefix the name is cl_events.txt.
	EXPECT_EQ(Console("cl_dumpevents test_"), "Printed event info to file test_.txt\n");
	EXPECT_EQ(files.ReadOutputFile("test_.txt"), expected);

	const std::string whole = Console("cl_dumpevents");
	EXPECT_EQ(whole, "Printed event info to file cl_events.txt\n");
	const std::string dumped = files.ReadOutputFile("cl_events.txt");
	EXPECT_NE(dumped.find(flyDoc), std::string::npos);
	EXPECT_NE(dumped.find("\n    immediateremove\n\t\t- Removes this listener immediately.\n"), std::string::npos);
	EXPECT_NE(dumped.find(Legend(total, total)), std::string::npos);
}

TEST_F(DocTest, DumpPrefixesMayNotLeaveTheOutputDirectory)
{
	ScratchFiles files;
	// Because the prefix becomes part of a file name, separators, absolute paths and two dots in a
	// row are refused; up..here shows that the dots are enough without a separator.
	for (const char *prefix : {"../escape", "a/b", "a\\\\b", "/tmp/abs", "up..here"}) {
		// The quotes keep the prefix together as one command argument.
		const std::string command = std::string("cl_dumpevents \"") + prefix + "\"";
		const std::string printed = Console(command.c_str());
		// Searching backwards from position 0 can only match at the start, so this tests how the
		// output begins.
		EXPECT_EQ(printed.rfind("ListDocumentation: invalid file name prefix \"", 0), 0u) << prefix << printed;
	}
	// This is where ../escape would have landed, one level above the output directory.
	EXPECT_FALSE(std::filesystem::exists(files.OutputGameDir().parent_path() / "escape.txt"));
	EXPECT_FALSE(std::filesystem::exists(files.OutputGameDir() / "a"));

	// Without a running file system the dump quietly writes nothing.
	FS_Shutdown();
	EXPECT_EQ(Console("cl_dumpevents test_"), "");
}

TEST_F(DocTest, PendingEventsInFiringOrder)
{
	TestOwl owl;
	mEvent *hoot = new mEvent(EV_TestOwl_Hoot);
	hoot->AddInteger(1);
	hoot->AddInteger(2);
	// The client clock counts milliseconds, so 2500 is 2.5 seconds. It is set before posting
	// because delays are added to it: 2.5 + 10 gives 12.5, and 2.5 + 0.25 gives 2.75, printed as
	// 2.8.
	cls.realTime = 2500;
	owl.PostEvent(hoot, 10.0f, 0);
	mEvent *eat = new mEvent(EV_TestAnimal_Eat);
	// The other event keeps its default source, which the list shows as Code.
	eat->SetSource(EVSOURCE_CONSOLE);
	// Posted second but due first, so it leads the list. The last argument, 3, reappears after the
	// colon behind the time.
	owl.PostEvent(eat, 0.25f, 3);
	EXPECT_EQ(Console("cl_pendingevents"), "   2.8:3  : Console :test_eat\n"
	                                       "  12.5:0  : Code :test_hoot 1 2\n"
	                                       "2 pending events as of 2.50\n");
	EXPECT_EQ(Console("cl_pendingevents TEST_H"), "  12.5:0  : Code :test_hoot 1 2\n"
	                                              "1 pending events as of 2.50\n");
}

TEST_F(DocTest, ClassListAndTree)
{
	const std::string list = Console("cl_classlist");
	EXPECT_NE(list.find("TestAnimal\nTestBird\nTestOwl\n"), std::string::npos);  // newest first
	EXPECT_NE(list.find("Listener\n"), std::string::npos);

	// The name is looked up ignoring case and printed in its declared spelling, followed by its
	// ancestors up to the root.
	EXPECT_EQ(Console("cl_classtree testowl"), "TestOwl\nTestBird\nTestAnimal\nListener\nClass\n");
	EXPECT_EQ(Console("cl_classtree Nobody"), "Unknown class: Nobody\n");
	EXPECT_EQ(Console("cl_classtree"), "Syntax: cl_classtree [classname].\n");
	EXPECT_EQ(Console("cl_classevents"), "Syntax: cl_classevents [classname].\n");
	EXPECT_EQ(Console("cl_dumpclassevents"), "Syntax: cl_dumpclassevents [classname].\n");
	EXPECT_EQ(Console("cl_classevents Nobody"), "Unknown class: Nobody\n");

	// Developer output only.
	SetDeveloper(false);
	EXPECT_EQ(Console("cl_classtree TestOwl"), "");
}

// The header appears even for a class that has nothing to list, as for Class in the next test.
static std::string Section(const char *name)
{
	return "\n" + STARS + "* Class: " + name + "\n" + STARS + "\n";
}

TEST_F(DocTest, EventsOfOneClassFromTheRootDown)
{
	ScratchFiles files;
	// An event is listed once, under the class nearest to TestOwl that responds to it: test_eat
	// stands under TestBird and is missing from TestAnimal. Unlike in cl_eventhelp, undocumented
	// events appear too, by name alone, and within a class the order is alphabetical.
	const std::string expected = STARS + STARS + "* All Events For Class: TestOwl\n" + STARS + STARS + "\n" +
	                             Section("Class") + Section("Listener") +
	                             "\n    immediateremove\n\t\t- Removes this listener immediately.\n"
	                             "\n    remove\n\t\t- Removes this listener the next time events are processed.\n" +
	                             Section("TestAnimal") + "\n    test_chain\n\n    test_hook\n" + sleepDoc + "\n    test_vanish\n" +
	                             Section("TestBird") + eatDoc + flyDoc + Section("TestOwl") + hootDoc;
	EXPECT_EQ(Console("cl_classevents TestOwl"), expected);

	EXPECT_EQ(Console("cl_dumpclassevents TestOwl"), "Printed class info to file TestOwl.txt\n");
	EXPECT_EQ(files.ReadOutputFile("TestOwl.txt"), expected);

	// Without developer output the headers vanish from the console, the
	// event documentation stays.
	SetDeveloper(false);
	EXPECT_EQ(Console("cl_classevents TestBird"), "\n    immediateremove\n\t\t- Removes this listener immediately.\n"
	                                              "\n    remove\n\t\t- Removes this listener the next time events "
	                                              "are processed.\n"
	                                              "\n    test_chain\n\n    test_hook\n" +
	                                                  sleepDoc + "\n    test_vanish\n" + eatDoc + flyDoc);
}

TEST_F(DocTest, AllClassesAsOneHtmlPage)
{
	ScratchFiles files;
	EXPECT_EQ(Console("cl_dumpallclasses"), "Dumped all classes to file cl_allclasses.html\n");
	const std::string html = files.ReadOutputFile("cl_allclasses.html");

	EXPECT_EQ(html.rfind("<HTML>\n<HEAD>\n<Title>Client Module Classes</Title>\n</HEAD>\n<BODY>\n<H1>\n"
	                     "<center>Client Module Classes</center>\n</H1>\n",
	                     0),
	          0u);
	// Each ancestor links to its own heading on the same page. The name in parentheses appears for
	// TestBird but not for TestAnimal below. Only the responses of the class itself are listed,
	// without the inherited ones.
	const std::string bird =
	    "\n<h2> <a name=\"TestBird\">TestBird (<i>bird</i>)</a> -> <a href=\"#TestAnimal\">TestAnimal</a> -> "
	    "<a href=\"#Listener\">Listener</a> -> <a href=\"#Class\">Class</a></h2>\n<BLOCKQUOTE>\n"
	    "\n<P><tt><B>test_eat</B>( <i>String food, [ Integer amount ] </i>)</tt><BR>\n<ul>Eats some food.</ul>\n"
	    "\n<P><tt><B>test_fly</B>( <i>Vector direction, [ Float speed<0.00...1.00> ] </i>)</tt><BR>\n"
	    "<ul>Flies away.</ul>\n</BLOCKQUOTE>\n";
	EXPECT_NE(html.find(bird), std::string::npos) << html;
	// Here test_eat appears again, since each class shows its own responses. A line break in a
	// description becomes a BR tag, and an undocumented event has no description element.
	const std::string animal =
	    "\n<h2> <a name=\"TestAnimal\">TestAnimal</a> -> <a href=\"#Listener\">Listener</a> -> "
	    "<a href=\"#Class\">Class</a></h2>\n<BLOCKQUOTE>\n"
	    "\n<P><tt><B>test_chain</B></tt><BR>\n"
	    "\n<P><tt><B>test_eat</B>( <i>String food, [ Integer amount ] </i>)</tt><BR>\n<ul>Eats some food.</ul>\n"
	    "\n<P><tt><B>test_hook</B></tt><BR>\n"
	    "\n<P><tt><B>test_sleep</B></tt><BR>\n<ul>Sleeps.<BR>\nSnores.</ul>\n"
	    "\n<P><tt><B>test_vanish</B></tt><BR>\n</BLOCKQUOTE>\n";
	EXPECT_NE(html.find(animal), std::string::npos);
	EXPECT_NE(html.find("\n<h2> <a name=\"Class\">Class</a></h2>\n<BLOCKQUOTE>\n</BLOCKQUOTE>\n"), std::string::npos);

	// Name order ignoring case, each class once.
	EXPECT_LT(html.find("name=\"Listener\""), html.find("name=\"TestAnimal\""));
	EXPECT_LT(html.find("name=\"TestAnimal\""), html.find("name=\"TestBird\""));
	EXPECT_LT(html.find("name=\"TestBird\""), html.find("name=\"TestOwl\""));

	int classes = 0;
	const mClassDef *list = CL_getClassList();
	// The class list is a ring whose head is not a class, so the walk starts behind the head and
	// stops on returning to it.
	for (const mClassDef *c = list->next; c != list; c = c->next) {
		classes++;
	}
	const std::string footer = "<H2>\n" + std::to_string(classes) + " Client Module Classes.<BR>";
	EXPECT_NE(html.find(footer), std::string::npos);
	// The event count in front of this text is left unchecked; only the fixed end of the page is
	// compared.
	const std::string end = " Client Module Events.\n</H2>\n</BODY>\n</HTML>\n";
	ASSERT_GT(html.size(), end.size());
	EXPECT_EQ(html.substr(html.size() - end.size()), end);
}
