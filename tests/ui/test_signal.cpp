// Signals: connecting listeners with their response events, delivery order
// and arguments, disconnecting, listeners and senders destroyed along the
// way, and handlers that change the listener list while a delivery runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/common.h"
#include "tests/support/drop_error.h"
#include "tests/ui/support_host.h"
#include "ui/usignal.h"

using uitest::heard;
using uitest::UIHost;
using Heard = std::vector<std::string>;

namespace {

// Tests wire a USignal sender to UIProbe listeners, send signals, and compare the shared log
// `heard` with the lines expected, each a probe's name, the response event it got and that event's
// arguments. The newest connection is served first, so expected lists run backwards from the order
// of the Connect calls. The log outlives a single test, so it has to be cleared before the sends
// under check. Entries looks inside the sender's connections for what the log cannot show, such as
// an entry left behind by a dead listener.
class SignalTest : public testing::Test {
protected:
	// Built before a test's body and torn down after it, so the senders and probes local to a test
	// live entirely within the host's lifetime.
	UIHost host;

	// Listeners of the connection of `signal`, counted in both lists.
	static int Entries(USignal &sender, mEvent &signal)
	{
		// ObjectAt counts from 1, hence the inclusive upper bound.
		for (int i = 1; i <= sender.connections.NumObjects(); i++) {
			UConnection *c = sender.connections.ObjectAt(i);
			// Only the event number decides the match; arguments carried by `signal` play no part.
			if (c->signal.eventNumber == signal.eventNumber) {
				// An EXPECT, because the fatal ASSERT macros cannot be used in a function that
				// returns a value.
				EXPECT_EQ(c->listeners.NumObjects(), c->responses.NumObjects());
				return c->listeners.NumObjects();
			}
		}
		// -1 means no connection was ever made for the signal, while 0 means one exists with no
		// listeners left.
		return -1;
	}

	static mEvent WithArgument(mEvent &def, const char *arg)
	{
		// The argument goes on a copy, since `def` is a shared event definition that other cases
		// send as it is.
		mEvent ev(def);
		ev.AddString(arg);
		return ev;
	}
};

}  // namespace

TEST_F(SignalTest, RegisteredAsAListener)
{
	mClassDef *def = CL_getClass("USignal");
	// Fatal on purpose: the next check dereferences `def`.
	ASSERT_NE(def, nullptr);
	EXPECT_STREQ(def->superclass, "Listener");
	EXPECT_TRUE(CL_checkInheritance(CL_getClass("Listener"), def));
}

TEST_F(SignalTest, DeliveryConnectAndDisconnect)
{
	// The destructor body runs before the members are destroyed, so the probes die while the
	// sender still exists. A case that deletes a probe itself must null the pointer, or it would
	// be deleted twice.
	struct Probes {
		USignal sender;
		UIProbe *a = new UIProbe("A");
		UIProbe *b = new UIProbe("B");
		~Probes()
		{
			delete a;
			delete b;
		}
	};
	const struct {
		const char *what;
		std::function<void(Probes &)> run;
		Heard expected;
	} cases[] = {
	    {"the last connected is served first",
	     [](Probes &p) {
		     EXPECT_TRUE(p.sender.Connect(p.a, EV_UITest_Ping, EV_UITest_Pong));
		     EXPECT_TRUE(p.sender.Connect(p.b, EV_UITest_Ping, EV_UITest_Pong));
		     EXPECT_TRUE(p.sender.SendSignal(EV_UITest_Ping));
		     EXPECT_EQ(p.a->lastSource.Pointer(), &p.sender);
		     EXPECT_EQ(p.b->lastSource.Pointer(), &p.sender);
	     },
	     {"B uitest_pong", "A uitest_pong"}},
	    {"a second connect keeps the first response",
	     [](Probes &p) {
		     EXPECT_TRUE(p.sender.Connect(p.a, EV_UITest_Ping, EV_UITest_Ping));
		     // The refused connect neither replaces the response nor adds an entry: two sends log
		     // exactly two uitest_ping lines.
		     EXPECT_FALSE(p.sender.Connect(p.a, EV_UITest_Ping, EV_UITest_Pong));
		     p.sender.SendSignal(EV_UITest_Ping);
		     p.sender.SendSignal(EV_UITest_Ping);
	     },
	     {"A uitest_ping", "A uitest_ping"}},
	    {"signal arguments follow the response's own as text",
	     [](Probes &p) {
		     // A's response already holds "own", so the signal's 7 and 0.5 land behind it: "own 7
		     // 0.500000". B is served first with a bare response and gets "7 0.500000", and none
		     // of that leaks into A's line.
		     mEvent own = WithArgument(EV_UITest_Pong, "own");
		     p.sender.Connect(p.a, EV_UITest_Ping, own);
		     p.sender.Connect(p.b, EV_UITest_Ping, EV_UITest_Pong);
		     mEvent signal(EV_UITest_Ping);
		     signal.AddInteger(7);
		     signal.AddFloat(0.5f);
		     p.sender.SendSignal(signal);
	     },
	     {"B uitest_pong 7 0.500000", "A uitest_pong own 7 0.500000"}},
	    {"a disconnected signal no longer reaches the listener, others still do",
	     [](Probes &p) {
		     p.sender.Connect(p.a, EV_UITest_Ping, EV_UITest_Ping);
		     p.sender.Connect(p.a, EV_UITest_Other, EV_UITest_Other);
		     EXPECT_TRUE(p.sender.Disconnect(p.a, EV_UITest_Ping));
		     EXPECT_FALSE(p.sender.Disconnect(p.a, EV_UITest_Ping));
		     // False because the connection for this signal has no listener left, even though A is
		     // still connected to another one.
		     EXPECT_FALSE(p.sender.SendSignal(EV_UITest_Ping));
		     EXPECT_TRUE(p.sender.SendSignal(EV_UITest_Other));
	     },
	     {"A uitest_other"}},
	    {"a destroyed listener gets nothing and leaves both lists",
	     [](Probes &p) {
		     p.sender.Connect(p.a, EV_UITest_Ping, EV_UITest_Pong);
		     p.sender.Connect(p.b, EV_UITest_Ping, EV_UITest_Pong);
		     delete p.b;
		     p.b = nullptr;
		     // Destruction alone does not shrink the lists: the dead entry still counts, and the
		     // next send drops it, taking 2 down to 1.
		     EXPECT_EQ(Entries(p.sender, EV_UITest_Ping), 2);
		     p.sender.SendSignal(EV_UITest_Ping);
		     EXPECT_EQ(Entries(p.sender, EV_UITest_Ping), 1);
	     },
	     {"A uitest_pong"}},
	    {"disconnecting a listener from every signal",
	     [](Probes &p) {
		     // Each signal serves as its own response, so a logged line would tell which
		     // connection had survived.
		     for (mEvent *signal : {&EV_UITest_Ping, &EV_UITest_Other, &EV_UITest_Pong}) {
			     p.sender.Connect(p.a, *signal, *signal);
		     }
		     p.sender.Connect(p.b, EV_UITest_Other, EV_UITest_Other);
		     EXPECT_TRUE(p.sender.Disconnect(p.a));
		     EXPECT_FALSE(p.sender.Disconnect(p.a));
		     for (mEvent *signal : {&EV_UITest_Ping, &EV_UITest_Other, &EV_UITest_Pong}) {
			     p.sender.SendSignal(*signal);
		     }
		     // 0 and not -1: the emptied connection stays with the sender.
		     EXPECT_EQ(Entries(p.sender, EV_UITest_Ping), 0);
	     },
	     {"B uitest_other"}},
	};
	for (const auto &c : cases) {
		heard.clear();
		{
			// The inner scope destroys the probes and the sender before the comparison, so a line
			// logged during teardown would fail the case too.
			Probes probes;
			c.run(probes);
		}
		EXPECT_EQ(heard, c.expected) << c.what;
	}
}

// Handlers may change the list a delivery walks. Entries not yet served
// that are removed are never called; none is called twice; listeners that
// connect during the delivery wait for the next send.
TEST_F(SignalTest, HandlersChangeTheListenersMidDelivery)
{
	struct Probes {
		USignal sender;
		UIProbe *p[4];
		Probes()
		{
			const char *names[] = {"A", "B", "C", "D"};
			for (int i = 0; i < 4; i++) {
				p[i] = new UIProbe(names[i]);
				sender.Connect(p[i], EV_UITest_Ping, EV_UITest_Pong);
			}
		}
		~Probes()
		{
			for (UIProbe *probe : p) {
				delete probe;
			}
		}
		// The handler of probe `who` acts once.
		void Once(int who, std::function<void()> action)
		{
			// `done` is set before the action runs, so an action that sends the same signal again
			// does not trigger itself without end.
			p[who]->onHeard = [action, done = false](mEvent *) mutable {
				if (!done) {
					done = true;
					action();
				}
			};
		}
	};
	// Indices into `p` in connection order, so a delivery starts at D and ends at A.
	enum { A, B, C, D };
	const struct {
		const char *what;
		std::function<void(Probes &)> arrange;
		Heard first;   // of the first send
		Heard second;  // of a second send
		int entries;   // left after both
	} cases[] = {
	    {"the next one disconnected",
	     [](Probes &p) { p.Once(D, [&p] { p.sender.Disconnect(p.p[C], EV_UITest_Ping); }); },
	     {"D uitest_pong", "B uitest_pong", "A uitest_pong"},
	     {"D uitest_pong", "B uitest_pong", "A uitest_pong"},
	     3},
	    {"one further down disconnected",
	     [](Probes &p) { p.Once(C, [&p] { p.sender.Disconnect(p.p[A], EV_UITest_Ping); }); },
	     {"D uitest_pong", "C uitest_pong", "B uitest_pong"},
	     {"D uitest_pong", "C uitest_pong", "B uitest_pong"},
	     3},
	    {"one served already disconnected",
	     [](Probes &p) { p.Once(B, [&p] { p.sender.Disconnect(p.p[D], EV_UITest_Ping); }); },
	     {"D uitest_pong", "C uitest_pong", "B uitest_pong", "A uitest_pong"},
	     {"C uitest_pong", "B uitest_pong", "A uitest_pong"},
	     3},
	    {"the handler's own listener disconnected",
	     [](Probes &p) { p.Once(C, [&p] { p.sender.Disconnect(p.p[C]); }); },
	     {"D uitest_pong", "C uitest_pong", "B uitest_pong", "A uitest_pong"},
	     {"D uitest_pong", "B uitest_pong", "A uitest_pong"},
	     3},
	    {"one not yet served destroyed",
	     [](Probes &p) {
		     p.Once(C, [&p] {
			     delete p.p[A];
			     p.p[A] = nullptr;
		     });
	     },
	     {"D uitest_pong", "C uitest_pong", "B uitest_pong"},
	     {"D uitest_pong", "C uitest_pong", "B uitest_pong"},
	     3},
	    {"two destroyed at once",
	     [](Probes &p) {
		     // Both entries right behind the one being served die together; the walk has to step
		     // over the two of them and still reach A.
		     p.Once(D, [&p] {
			     delete p.p[B];
			     delete p.p[C];
			     p.p[B] = p.p[C] = nullptr;
		     });
	     },
	     {"D uitest_pong", "A uitest_pong"},
	     {"D uitest_pong", "A uitest_pong"},
	     2},
	    {"a listener connected during the delivery",
	     [](Probes &p) {
		     // Reconnecting makes A the newest entry: it misses the rest of this delivery, then
		     // comes first in the next, and the count stays 4.
		     p.Once(D, [&p] {
			     p.sender.Disconnect(p.p[A]);
			     p.sender.Connect(p.p[A], EV_UITest_Ping, EV_UITest_Pong);
		     });
	     },
	     {"D uitest_pong", "C uitest_pong", "B uitest_pong"},
	     {"A uitest_pong", "D uitest_pong", "C uitest_pong", "B uitest_pong"},
	     4},
	    {"the same signal sent again from a handler",
	     [](Probes &p) {
		     // The outer send logs D and C, then C's handler removes B. The inner send walks D, C,
		     // A, and the outer one resumes with A alone, giving six lines.
		     p.Once(C, [&p] {
			     p.sender.Disconnect(p.p[B]);
			     p.sender.SendSignal(EV_UITest_Ping);
		     });
	     },
	     {"D uitest_pong", "C uitest_pong", "D uitest_pong", "C uitest_pong", "A uitest_pong", "A uitest_pong"},
	     {"D uitest_pong", "C uitest_pong", "A uitest_pong"},
	     3},
	};
	for (const auto &c : cases) {
		Probes probes;
		c.arrange(probes);
		heard.clear();
		EXPECT_TRUE(probes.sender.SendSignal(EV_UITest_Ping)) << c.what;
		EXPECT_EQ(heard, c.first) << c.what;
		heard.clear();
		probes.sender.SendSignal(EV_UITest_Ping);
		EXPECT_EQ(heard, c.second) << c.what;
		// Counted after the second send, so entries of destroyed listeners have been dropped by
		// then.
		EXPECT_EQ(Entries(probes.sender, EV_UITest_Ping), c.entries) << c.what;
	}
}

// A handler that deletes the sender ends the delivery: the connection it
// walked is gone with the sender.
TEST_F(SignalTest, HandlerDestroyingTheSenderEndsTheDelivery)
{
	UIProbe a("A"), b("B");
	USignal *sender = new USignal;
	sender->Connect(&a, EV_UITest_Ping, EV_UITest_Pong);
	sender->Connect(&b, EV_UITest_Ping, EV_UITest_Pong);
	// Captured by reference, so the null written here is what the last check sees, proving that
	// the handler ran.
	b.onHeard = [&sender](mEvent *) {
		delete sender;
		sender = nullptr;
	};
	heard.clear();
	mSafePtr<USignal> watch(sender);
	// B is served first and deletes the sender inside this very call. The result is still true,
	// and A, next in line, hears nothing.
	EXPECT_TRUE(watch->SendSignal(EV_UITest_Ping));
	EXPECT_EQ(heard, Heard{"B uitest_pong"});
	EXPECT_EQ(sender, nullptr);
}

// A drop error raised by a handler unwinds through the delivery; the
// connection is whole afterwards.
TEST_F(SignalTest, DropErrorInAHandlerLeavesTheConnectionWhole)
{
	USignal sender;
	UIProbe a("A"), b("B"), c("C");
	for (UIProbe *p : {&a, &b, &c}) {
		sender.Connect(p, EV_UITest_Ping, EV_UITest_Pong);
	}
	b.onHeard = [](mEvent *) { uii.Error(ERR_DROP, "handler failed %d", 1); };
	heard.clear();
	// C is served, then B logs its line before its handler raises the error, so A is never
	// reached.
	EXPECT_EQ(vexltest::DropError([&] { sender.SendSignal(EV_UITest_Ping); }), "handler failed 1");
	EXPECT_EQ(heard, (Heard{"C uitest_pong", "B uitest_pong"}));
	// Without this the next send would raise the error again.
	b.onHeard = nullptr;
	EXPECT_TRUE(sender.Disconnect(&c));
	heard.clear();
	sender.SendSignal(EV_UITest_Ping);
	EXPECT_EQ(heard, (Heard{"B uitest_pong", "A uitest_pong"}));
}

TEST_F(SignalTest, RefusedConnectsAndUnheardSignals)
{
	USignal sender;
	UIProbe a("A");
	heard.clear();

	EXPECT_FALSE(sender.SendSignal(EV_UITest_Ping));  // nobody ever connected
	EXPECT_FALSE(sender.Connect(nullptr, EV_UITest_Ping, EV_UITest_Pong));
	// The null listener is refused only after the connection for the signal has been created.
	EXPECT_EQ(Entries(sender, EV_UITest_Ping), 0);  // the connection exists, empty
	EXPECT_FALSE(sender.SendSignal(EV_UITest_Ping));
	EXPECT_FALSE(sender.Disconnect(nullptr, EV_UITest_Ping));
	EXPECT_FALSE(sender.Disconnect(nullptr));
	EXPECT_FALSE(sender.Disconnect(&a, EV_UITest_Other));  // no such connection
	EXPECT_FALSE(sender.Disconnect(&a));

	EXPECT_TRUE(sender.Connect(&a, EV_UITest_Ping, EV_UITest_Pong));
	EXPECT_FALSE(sender.Connect(&a, EV_UITest_Ping, EV_UITest_Pong));
	EXPECT_EQ(Entries(sender, EV_UITest_Ping), 1);
	// The real connect reused the connection left by the null one, and the failed disconnect from
	// EV_UITest_Other created none.
	EXPECT_EQ(sender.connections.NumObjects(), 1);
	EXPECT_TRUE(sender.SendSignal(EV_UITest_Ping));
	// The log was cleared only at the start, so this single line also shows that the earlier sends
	// delivered nothing.
	EXPECT_EQ(heard, Heard{"A uitest_pong"});
}
