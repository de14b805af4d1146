// Listeners: dispatch through the response tables, the queue of posted
// events driven by the client's clock, cancelling, removal, the per-frame
// limit and restarting the event system within one process.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/client.h"
#include "common/cvar.h"
#include "framework/listener.h"
#include "tests/framework/support_classes.h"
#include "tests/support/headless_renderer.h"

using namespace fwtest;
using Calls = std::vector<std::string>;

// Exercises the listener event system through observable effects: handlers of the support classes
// append a line to the shared `calls`, and the tests compare that list, the queue and pool
// counters, and captured console text. Events built by Make go straight into ProcessEvent or wait
// in the queue through PostEvent until Advance moves cls.realTime and works the queue. Clock,
// counters and class tables are global, so SetUp starts the system afresh and TearDown stops it
// before the classes. Tests about stopping and restarting do that work themselves in between.
class ListenerTest : public testing::Test {
protected:
	void SetUp() override
	{
		// Delays count from this clock, so starting at zero lets the tests treat a delay as an
		// absolute time: 0.5f falls due at 500.
		cls.realTime = 0;
		L_InitEvents();
		// Tests that capture console text compare the whole output, so stray trace lines would
		// fail them. The statistics test leaves cl_eventstats at 1 and TearDown does not reset it,
		// so this loop has to.
		for (const char *name : {"cl_showevents", "cl_timeevents", "cl_eventstats"}) {
			Cvar_Set(name, "0");
		}
		Cvar_Set("cl_eventlimit", "500");
		calls.clear();
	}

	void TearDown() override
	{
		// Some tests have already stopped the system by the time this runs, so both shutdown calls
		// must tolerate being repeated.
		L_ShutdownEvents();
		ShutdownClasses();
		Cvar_Set("cl_showevents", "0");
		Cvar_Set("cl_eventlimit", "500");
	}

	// Moves the client's clock on and runs a frame's event processing.
	static void Advance(int msec)
	{
		// The clock moves before the queue is worked, so an event due exactly at the new time
		// fires within this same call.
		cls.realTime += msec;
		L_ProcessPendingEvents();
	}

	// Returns an event from the pool, because the pointer forms of ProcessEvent and PostEvent take
	// ownership and refuse an event that lives on the stack. Without an argument the handler logs
	// the bare name, as in "TestOwl.Sleep".
	static mEvent *Make(mEvent &def, const char *arg = nullptr)
	{
		mEvent *ev = new mEvent(def);
		if (arg) {
			ev->AddString(arg);
		}
		return ev;
	}
};

// Checks that ValidEvent, asked by event and by name, agrees with what ProcessEvent then does for
// the same listener. A null `call` means that no handler may run.
TEST_F(ListenerTest, DispatchFollowsTheResponseTables)
{
	TestAnimal animal;
	TestBird bird;
	TestOwl owl;
	const struct {
		mListener *who;
		mEvent *def;
		int result;
		const char *call;
	} cases[] = {
		{&animal, &EV_TestAnimal_Eat, 1, "TestAnimal.Eat corn"},
		{&bird, &EV_TestAnimal_Eat, 1, "TestBird.Peck corn"},  // the subclass row overrides
		{&owl, &EV_TestAnimal_Eat, 1, "TestOwl.Peck corn"},    // and is inherited further down
		{&owl, &EV_TestAnimal_Sleep, 1, "TestOwl.Sleep corn"},
		{&owl, &EV_TestOwl_Hoot, 1, "TestOwl.Hoot corn"},
		{&bird, &EV_TestOwl_Hoot, 0, nullptr},  // unanswered: deleted
	};
	// Make takes a node and ProcessEvent has to give it back, so the free count must return to
	// this value after each row, including the unanswered one.
	const int freeBefore = __mnumFreeEvents;
	for (const auto &c : cases) {
		calls.clear();
		EXPECT_EQ(c.who->ValidEvent(*c.def), c.result) << c.def->getName();
		EXPECT_EQ(c.who->ValidEvent(c.def->getName()), c.result) << c.def->getName();
		EXPECT_EQ(c.who->ProcessEvent(Make(*c.def, "corn")), c.result) << c.def->getName();
		EXPECT_EQ(calls, c.call ? Calls{c.call} : Calls{}) << c.def->getName();
		EXPECT_EQ(__mnumFreeEvents, freeBefore) << c.def->getName();  // consumed in every case
	}
	// The lists are circular with the list head as sentinel: a head that points to itself means
	// empty.
	EXPECT_EQ(mActiveEventList.next, &mActiveEventList);

	// The reference form dispatches a copy and leaves the caller's event.
	mEvent mine(EV_TestBird_Fly);
	// The vector is passed as one string, which is why NumArgs stays 1 below and not 3.
	mine.AddString("(1 0 0)");
	calls.clear();
	EXPECT_EQ(owl.ProcessEvent(mine), 1);
	EXPECT_EQ(calls, Calls{"TestOwl.Fly (1 0 0)"});
	EXPECT_EQ(mine.NumArgs(), 1);

	// Names are looked up as text here. An unknown name and a null pointer are both answered with
	// false instead of an error.
	EXPECT_TRUE(animal.ValidEvent("immediateremove"));
	EXPECT_FALSE(animal.ValidEvent("fw_unknown_name"));
	EXPECT_FALSE(animal.ValidEvent((const char *)nullptr));
	EXPECT_EQ(animal.CheckEventFlags(&mine), 1);
}

TEST_F(ListenerTest, ShowEventsPrintsEachDispatch)
{
	TestOwl owl;
	Cvar_Set("cl_showevents", "1");
	PrintCapture capture;
	// Set directly and not through Advance, so no queue pass runs and the one ProcessEvent below
	// is the sole source of output. The trace shows the time in seconds: 12500 becomes 12.5.
	cls.realTime = 12500;
	mEvent *ev = new mEvent(EV_TestOwl_Hoot);
	ev->AddInteger(1);
	ev->AddInteger(2);
	owl.ProcessEvent(ev);
	EXPECT_EQ(capture.text(), "  12.5:0  : Code :test_hoot 1 2\n");
}

TEST_F(ListenerTest, PostedEventsFireByTheClockInPostingOrder)
{
	TestOwl owl;
	TestBird bird;
	// Delays are in seconds while the clock counts milliseconds, so 2.0f is due at 2000.
	owl.PostEvent(Make(EV_TestOwl_Hoot, "late"), 2.0f);
	owl.PostEvent(Make(EV_TestAnimal_Eat, "first"), 0.5f);  // smaller delay, posted later, fires first
	bird.PostEvent(Make(EV_TestAnimal_Eat, "tie1"), 1.0f);
	owl.PostEvent(Make(EV_TestAnimal_Sleep, "tie2"), 1.0f);
	bird.PostEvent(Make(EV_TestBird_Fly, "tie3"), 1.0f);
	EXPECT_EQ(__mnumEvents, 5);
	// EventPending accepts a pointer or a reference and looks at the asked listener's events
	// alone: the owl's hoot is not pending for the bird.
	EXPECT_TRUE(owl.EventPending(&EV_TestOwl_Hoot));
	EXPECT_FALSE(bird.EventPending(EV_TestOwl_Hoot));

	// The steps add up to 400, 500, 900, 1000, 1900 and 2000. Each due time is probed 100 ms
	// early, when nothing may fire, and then exactly on time. The three events tied at 1000 come
	// out in posting order although they belong to two listeners.
	const struct {
		int msec;
		Calls fired;
	} steps[] = {
		{400, {}},
		{100, {"TestOwl.Peck first"}},
		{400, {}},
		{100, {"TestBird.Peck tie1", "TestOwl.Sleep tie2", "TestBird.Fly tie3"}},
		{900, {}},
		{100, {"TestOwl.Hoot late"}},
	};
	for (const auto &s : steps) {
		calls.clear();
		Advance(s.msec);
		EXPECT_EQ(calls, s.fired) << cls.realTime;
	}
	EXPECT_EQ(__mnumEvents, 0);

	// An event the class does not answer is deleted and never queued.
	const int freeBefore = __mnumFreeEvents;
	// Make took a node for this event, so an unchanged free count proves that the refusal returned
	// it.
	bird.PostEvent(Make(EV_TestOwl_Hoot), 0);
	EXPECT_EQ(__mnumEvents, 0);
	EXPECT_FALSE(bird.EventPending(EV_TestOwl_Hoot));
	EXPECT_EQ(__mnumFreeEvents, freeBefore);
}

// Postponing adds to an event's due time and can move it towards the tail of the queue, not
// towards the head. A negative delay therefore lowers the time but leaves the position, and the
// queue may stop being sorted by time.
TEST_F(ListenerTest, PostponeMovesForwardOnly)
{
	TestOwl owl;
	owl.PostEvent(Make(EV_TestAnimal_Eat), 1.0f);
	owl.PostEvent(Make(EV_TestAnimal_Sleep), 2.0f);
	owl.PostEvent(Make(EV_TestOwl_Hoot), 3.0f);

	// The owl has no fly event waiting, so there is nothing to postpone and the answer is 0.
	EXPECT_EQ(owl.PostponeEvent(EV_TestBird_Fly, 1.0f), 0);
	EXPECT_EQ(owl.PostponeEvent(EV_TestAnimal_Eat, 1.5f), 1);  // now 2.5: behind the sleep
	EXPECT_EQ(owl.PostponeEvent(&EV_TestOwl_Hoot, -2.5f), 1);  // now 0.5, but stays last

	std::vector<std::string> order;
	// Walks the circular list until it is back at the sentinel, which is no event itself and must
	// not be asked for a name.
	for (mEvent *e = mPendingEventList.next; e != &mPendingEventList; e = e->next) {
		order.push_back(e->getName());
	}
	EXPECT_EQ(order, (Calls{"test_sleep", "test_eat", "test_hoot"}));

	// The queue is worked from its head: the early hoot waits behind the sleep.
	Advance(1000);
	EXPECT_EQ(calls, Calls{});
	// The clock reaches 2500. The sleep (2000) no longer blocks the head, the eat (2500) is due
	// just now, and the hoot (500) follows, so the three fire in list order and not in time order.
	Advance(1500);
	EXPECT_EQ(calls, (Calls{"TestOwl.Sleep", "TestOwl.Peck", "TestOwl.Hoot"}));
}

TEST_F(ListenerTest, CancellingRemovesOnlyMatchingEvents)
{
	TestOwl owl;
	TestBird bird;
	owl.PostEvent(Make(EV_TestAnimal_Eat, "a"), 1.0f, 0);
	owl.PostEvent(Make(EV_TestAnimal_Eat, "b"), 2.0f, 4);
	owl.PostEvent(Make(EV_TestAnimal_Sleep), 1.0f, 2 | 4);
	owl.PostEvent(Make(EV_TestOwl_Hoot), 1.0f, 1);
	bird.PostEvent(Make(EV_TestAnimal_Eat, "bird"), 1.0f, 4);
	EXPECT_EQ(__mnumEvents, 5);

	// A mask of 0 shares no bit with anything, so even the event posted with flags 0 stays.
	owl.CancelFlaggedEvents(0);
	EXPECT_EQ(__mnumEvents, 5);
	// One common bit is enough: the sleep carries 2 | 4 and matches the mask 2, while the events
	// flagged 0, 4 and 1 do not.
	owl.CancelFlaggedEvents(2);  // the sleep
	EXPECT_EQ(__mnumEvents, 4);
	owl.CancelEventsOfType(EV_TestAnimal_Eat);  // both of the owl's, not the bird's
	EXPECT_EQ(__mnumEvents, 2);
	EXPECT_FALSE(owl.EventPending(EV_TestAnimal_Eat));
	EXPECT_TRUE(bird.EventPending(EV_TestAnimal_Eat));
	// Of the owl's events only the hoot is left at this point, so the count falls from 2 to 1 and
	// the bird's event remains.
	owl.CancelPendingEvents();
	EXPECT_EQ(__mnumEvents, 1);

	Advance(3000);
	EXPECT_EQ(calls, Calls{"TestBird.Peck bird"});
	EXPECT_EQ(__mnumFreeEvents, 192);  // every node came back
}

TEST_F(ListenerTest, RemoveDefersTheDeletionToTheQueue)
{
	TestOwl *owl = new TestOwl;
	// The safe pointer turns null when its object is destroyed, which lets the test see the
	// deletion without touching freed memory.
	mSafePtr<TestOwl> watch(owl);
	owl->PostEvent(Make(EV_TestOwl_Hoot), 5.0f);
	// The handler does not delete the owl during the dispatch. It posts mEV_Remove, so the owl is
	// still alive after this call and goes in the next queue pass.
	EXPECT_EQ(owl->ProcessEvent(new mEvent(mEV_ScriptRemove)), 1);
	EXPECT_EQ(watch.Pointer(), owl);
	EXPECT_TRUE(owl->EventPending(mEV_Remove));

	Advance(1);
	EXPECT_EQ(watch.Pointer(), nullptr);
	EXPECT_EQ(__mnumEvents, 0);  // its hoot went with it
	// Runs the clock past the hoot's 5 seconds: an entry left behind would now be dispatched to a
	// deleted listener.
	Advance(6000);
	EXPECT_EQ(calls, Calls{});
}

TEST_F(ListenerTest, HandlerMayDeleteItsOwnListener)
{
	TestOwl *owl = new TestOwl;
	TestBird *bird = new TestBird;
	// The vanish handler deletes the owl in the middle of the pass. Its "after" event and the
	// sleep due in a second must leave the queue with it, while the bird's event still fires in
	// the same pass.
	owl->PostEvent(Make(EV_Test_Vanish), 0);
	owl->PostEvent(Make(EV_TestAnimal_Eat, "after"), 0);
	bird->PostEvent(Make(EV_TestAnimal_Eat, "bird"), 0);
	owl->PostEvent(Make(EV_TestAnimal_Sleep), 1.0f);
	Advance(0);
	EXPECT_EQ(calls, (Calls{"TestOwl.Vanish", "TestBird.Peck bird"}));
	EXPECT_EQ(__mnumEvents, 0);

	// The same through the listener's own processing, which stops there.
	calls.clear();
	TestOwl *other = new TestOwl;
	other->PostEvent(Make(EV_Test_Vanish), 0);
	other->PostEvent(Make(EV_TestOwl_Hoot), 0);
	bird->PostEvent(Make(EV_TestAnimal_Sleep), 0);
	// The owl is gone when this returns, so `other` must not be used again. The pass works on one
	// listener's events, hence the bird's sleep is still queued and counted below.
	EXPECT_EQ(other->ProcessPendingEvents(), 1);
	EXPECT_EQ(calls, Calls{"TestOwl.Vanish"});
	EXPECT_EQ(__mnumEvents, 1);
	// The result tells whether the pass dispatched something: 1 for the waiting sleep, then 0
	// because the bird has nothing left.
	EXPECT_EQ(bird->ProcessPendingEvents(), 1);
	EXPECT_EQ(bird->ProcessPendingEvents(), 0);
	delete bird;
}

// A pass counts its dispatches and gives up once the count exceeds cl_eventlimit, so at most limit
// + 1 events run. With limit 3 an endless chain is cut after 4. With limit 2 and two plain events
// the count only reaches the limit, so nothing is printed.
TEST_F(ListenerTest, EachPassStopsAfterTheLimitPlusOne)
{
	const struct {
		const char *limit;
		int chains;   // chained events: each posts the next without delay
		int plain;    // independent events due now
		bool own;     // the listener's own pass instead of the frame's
		size_t dispatched;
		bool overflow;
	} cases[] = {
		{"0", 1, 0, false, 1, true},
		{"500", 1, 0, false, 501, true},
		{"3", 1, 0, false, 4, true},
		{"1", 0, 2, false, 2, true},  // exactly limit + 1 due is reported too
		{"2", 0, 2, false, 2, false},
		{"3", 1, 0, true, 4, true},
		{"1", 0, 2, true, 2, true},
		{"2", 0, 2, true, 2, false},
	};
	for (const auto &c : cases) {
		Cvar_Set("cl_eventlimit", c.limit);
		TestAnimal animal;
		for (int i = 0; i < c.chains; i++) {
			animal.PostEvent(Make(EV_Test_Chain), 0);
		}
		for (int i = 0; i < c.plain; i++) {
			animal.PostEvent(Make(EV_TestAnimal_Sleep), 0);
		}
		calls.clear();
		PrintCapture capture;
		if (c.own) {
			// The answer is 1 even when the pass was cut short: it reports that events ran, not
			// that the queue was finished.
			EXPECT_EQ(animal.ProcessPendingEvents(), 1);
		} else {
			Advance(0);
		}
		EXPECT_EQ(calls.size(), c.dispatched) << c.limit << c.own;
		EXPECT_EQ(capture.text(), c.overflow ? "Event overflow.  Possible infinite loop in script.  Enable "
		                                       "g_showevents to trace.  Aborting frame.\n"
		                                     : "")
		    << c.limit << c.own;
		// A cut chain has already posted its successor, so exactly one event stays queued per
		// chain. Plain events have run out in these cases and leave none.
		EXPECT_EQ(__mnumEvents, c.chains) << c.limit << c.own;  // the rest waits for the next pass
		animal.CancelPendingEvents();
	}
}

TEST_F(ListenerTest, TheQueueCountFollowsEveryWayOut)
{
	TestOwl owl;
	mEvent *hoot = Make(EV_TestOwl_Hoot);
	mEvent *sleep = Make(EV_TestAnimal_Sleep);
	owl.PostEvent(hoot, 1.0f);
	owl.PostEvent(sleep, 2.0f);
	// The hoot moves from 1.0 to 3.0 and so falls behind the sleep at 2.0, which becomes the head
	// of the queue.
	owl.PostEvent(hoot, 3.0f);  // posted again: moved, not counted twice
	EXPECT_EQ(__mnumEvents, 2);
	EXPECT_EQ(mPendingEventList.next, sleep);
	delete hoot;  // a queued event deleted outright leaves the queue
	EXPECT_EQ(__mnumEvents, 1);
	EXPECT_FALSE(owl.EventPending(&EV_TestOwl_Hoot));
	// ProcessEvent has to unlink a queued event before running it, or the queue would keep a node
	// that is already back in the pool.
	EXPECT_EQ(owl.ProcessEvent(sleep), 1);  // dispatched straight from the queue
	EXPECT_EQ(__mnumEvents, 0);
	EXPECT_EQ(mPendingEventList.next, &mPendingEventList);
	EXPECT_EQ(__mnumFreeEvents, 192);
}

// Handlers that post, delete, clear or stop under their own dispatch: the
// dispatcher never touches the freed event (the pool poisons free nodes for
// the address sanitizer) and every node comes back.
TEST_F(ListenerTest, HandlersMayFreeTheEventTheyRun)
{
	const struct {
		const char *name;
		std::function<void(TestAnimal *, mEvent *)> action;
		// Text of the drop error that the pass must raise; empty when it must end normally.
		const char *drop;
		// Whether the waiting sleep still fires depends on the action. The drop error aborts the
		// pass before it, deleting the running event lets the pass go on, and clearing, stopping
		// or restarting throws the sleep away.
		Calls fired;
		bool started;
	} cases[] = {
		{"post again", [](TestAnimal *a, mEvent *ev) { a->PostEvent(ev, 0); },
		 "PostEvent : Event 'test_hook' is being processed.\n", {"TestAnimal.Hook"}, true},
		{"delete", [](TestAnimal *, mEvent *ev) { delete ev; }, "", {"TestAnimal.Hook", "TestAnimal.Sleep"}, true},
		{"clear", [](TestAnimal *, mEvent *) { L_ClearEventList(); }, "", {"TestAnimal.Hook"}, true},
		{"stop", [](TestAnimal *, mEvent *) { L_ShutdownEvents(); }, "", {"TestAnimal.Hook"}, false},
		{"restart",
		 [](TestAnimal *a, mEvent *) {
			 // Restarting discards the old queue, sleep included. The eat posted into the new
			 // queue is still picked up by the pass that is running.
			 L_InitEvents();
			 a->PostEvent(new mEvent(EV_TestAnimal_Eat), 0);
		 },
		 "", {"TestAnimal.Hook", "TestAnimal.Eat"}, true},
	};
	for (const auto &c : cases) {
		for (const bool own : {false, true}) {
			// The "stop" case leaves the system down, so it has to be started again before
			// anything can be posted for the next run.
			L_InitEvents();
			TestAnimal animal;
			animal.PostEvent(Make(EV_Test_Hook), 0);
			animal.PostEvent(Make(EV_TestAnimal_Sleep), 0);
			hook = c.action;
			calls.clear();
			EXPECT_EQ(DropMessage([&] {
				          if (own) {
					          animal.ProcessPendingEvents();
				          } else {
					          Advance(0);
				          }
			          }),
			          c.drop)
			    << c.name << own;
			hook = nullptr;
			EXPECT_EQ(calls, c.fired) << c.name << own;
			EXPECT_EQ(mEvent::EventSystemStarted, c.started) << c.name << own;
			// After "stop" there is no running pool to count. In the other cases the cancel clears
			// what an aborted pass left behind, such as the sleep after "post again", so that the
			// full 192 nodes can be expected.
			if (c.started) {
				animal.CancelPendingEvents();
				EXPECT_EQ(mActiveEventList.next, &mActiveEventList) << c.name << own;
				EXPECT_EQ(__mnumEvents, 0) << c.name << own;
				EXPECT_EQ(__mnumFreeEvents, 192) << c.name << own;
			}
		}
	}
}

TEST_F(ListenerTest, StatisticsAfterEachFrame)
{
	TestOwl owl;
	// Due in a second while the clock stands still, so it stays pending during both reports: 1
	// pending and 191 free make 192.
	owl.PostEvent(Make(EV_TestOwl_Hoot), 1.0f);
	Cvar_Set("cl_eventstats", "2");
	PrintCapture capture;
	Advance(0);
	EXPECT_EQ(capture.text(), "pending     1 free   191 active+pending  192\n");
	Cvar_Set("cl_eventstats", "1");
	capture.clear();
	// The counters are set by hand to make the report predictable. The average is compares per
	// find, 10 / 4 = 2.5.
	mEvent::numfinds = 4;
	mEvent::numcompares = 10;
	mEvent::numfirstsearch = 1;
	Advance(0);
	EXPECT_EQ(capture.text(), "finds 4, searches 10, num first search 1, avg 2.500000\n");
}

TEST_F(ListenerTest, LateEventsAreReportedAndKept)
{
	TestOwl owl;
	PrintCapture capture;
	SetDeveloper(true);

	// A name registered after the lists were built has no slot.
	mEvent late("fw_registered_late", EVFLAG_DEFAULT, nullptr, nullptr, nullptr);
	mEvent *ev = new mEvent(late);
	// An event outside the response range is not consumed, unlike one that is in range but
	// unanswered. That is why the same pointer may be posted on the next line.
	EXPECT_EQ(owl.ProcessEvent(ev), 0);
	owl.PostEvent(ev, 0);
	EXPECT_EQ(__mnumEvents, 0);
	EXPECT_EQ(mActiveEventList.next, ev);  // reported, not deleted
	EXPECT_FALSE(owl.ValidEvent(late));
	const std::string range = "Event out of response range for class 'TestOwl'.  Event probably invalid or allocated "
	                          "late.\n";
	// The first two lines come from ProcessEvent and PostEvent, the last from ValidEvent, which
	// words its warning differently.
	EXPECT_EQ(capture.text(),
	          "Client: 'fw_registered_late' : " + range + "\n" + "Client: 'fw_registered_late' : " + range + "\n" +
	              "TestOwl::ValidEvent : Event 'fw_registered_late' out of response range for class 'TestOwl'.  "
	              "Event probably invalid or allocated late.\n\n");

	// Before the lists exist at all, ValidEvent warns and answers 0.
	L_ShutdownEvents();
	ShutdownClasses();
	capture.clear();
	EXPECT_FALSE(owl.ValidEvent("test_hoot"));
	EXPECT_EQ(capture.text(), "TestOwl::ValidEvent : Event 'test_hoot' out of response range for class 'TestOwl'.  "
	                          "Event probably invalid or allocated late.\n\n");
	// TearDown does not reset developer mode, so it must be switched off here or it would carry
	// over into later tests.
	SetDeveloper(false);
}

TEST_F(ListenerTest, DispatchingTwiceIsADropError)
{
	TestOwl owl;
	mEvent *ev = Make(EV_TestOwl_Hoot);
	// Fakes an event whose dispatch is still running. The count goes back to 0 afterwards so that
	// the node no longer looks busy.
	ev->inUseCount = 1;
	EXPECT_EQ(DropMessage([&] { owl.ProcessEvent(ev); }), "ProcessEvent : Event 'test_hoot' has already been posted.\n");
	ev->inUseCount = 0;
	// The pointer forms hand the event to the pool when done, which cannot work for a stack
	// object, so both refuse it with a drop error.
	mEvent stack(EV_TestOwl_Hoot);
	EXPECT_EQ(DropMessage([&] { owl.ProcessEvent(&stack); }),
	          "ProcessEvent : Event 'test_hoot' is not from the event pool.\n");
	EXPECT_EQ(DropMessage([&] { owl.PostEvent(&stack, 0); }),
	          "PostEvent : Event 'test_hoot' is not from the event pool.\n");
}

TEST_F(ListenerTest, TheSystemStartsAgainInOneProcess)
{
	// Several rounds are needed because state left over from one run shows up only when the system
	// starts again.
	for (int round = 0; round < 3; round++) {
		L_ShutdownEvents();
		ShutdownClasses();
		// Created while the system is stopped and used after the start: listeners need not be
		// rebuilt when the events come up.
		TestOwl owl;
		EXPECT_EQ(owl.ProcessEvent(EV_TestOwl_Hoot), 0);  // stopped: nothing happens
		owl.PostEvent(EV_TestOwl_Hoot, 0);
		EXPECT_EQ(__mnumEvents, 0);

		L_InitEvents();
		EXPECT_EQ(__mnumFreeEvents, 192);
		// The lookup ignores case, and the static event definition must carry the number that the
		// restarted system finds for its name.
		EXPECT_EQ(mEvent::FindEvent("TEST_HOOT"), EV_TestOwl_Hoot.eventNumber);
		EXPECT_STREQ(mEvent("test_hoot").getName(), "test_hoot");
		calls.clear();
		owl.PostEvent(Make(EV_TestOwl_Hoot, "again"), 0);
		Advance(0);
		EXPECT_EQ(calls, Calls{"TestOwl.Hoot again"}) << round;
	}

	// L_InitEvents on a running system restarts it.
	TestOwl owl;
	owl.PostEvent(Make(EV_TestOwl_Hoot), 5.0f);
	L_InitEvents();
	EXPECT_EQ(__mnumEvents, 0);
	EXPECT_EQ(__mnumFreeEvents, 192);
}

TEST_F(ListenerTest, TheClientDrivesTheEventSystem)
{
	// SetUp has already started the system. It is stopped here so that CL_Init is what starts it.
	L_ShutdownEvents();
	ShutdownClasses();
	vexltest::UseHeadlessRenderer();
	for (int round = 0; round < 2; round++) {
		CL_Init();
		EXPECT_TRUE(mEvent::EventSystemStarted);
		// The first round leaves the clock at 50, so the second round shows that CL_Init sets it
		// back.
		EXPECT_EQ(cls.realTime, 0);
		TestOwl *owl = new TestOwl;
		// Due at 50 ms: the frame of 40 is too early, and the next one of 10 reaches it exactly.
		owl->PostEvent(Make(EV_TestOwl_Hoot, "frame"), 0.05f);
		calls.clear();
		CL_Frame(40);
		EXPECT_EQ(calls, Calls{});
		CL_Frame(10);
		EXPECT_EQ(calls, Calls{"TestOwl.Hoot frame"}) << round;
		delete owl;
		CL_Shutdown();
		EXPECT_FALSE(mEvent::EventSystemStarted);
		// The client's shutdown must also release the response lists built for the classes, not
		// just stop the events.
		EXPECT_EQ(CL_getClass("TestOwl")->responseList, nullptr);
	}
}
