/*
 * Defines test events and a chain of listener classes whose handlers log their calls instead of
 * doing real work. The response tables map an event to a handler, and the handler passes itself
 * and the event to Record, which appends a line to fwtest::calls. That list and fwtest::hook are
 * globals that nothing here resets, so entries and hooks carry over until a test clears them.
 */
#include "tests/framework/support_classes.h"

#include "common/cvar.h"
#include "tests/support/print_capture.h"

mEvent EV_TestAnimal_Eat("test_eat", EVFLAG_DEFAULT, "sI", "food amount", "Eats some food.");
mEvent EV_TestAnimal_Sleep("test_sleep", EVFLAG_DEFAULT, nullptr, nullptr, "Sleeps.\nSnores.");
mEvent EV_TestBird_Fly("test_fly", EVFLAG_DEFAULT, "vF[0,1]", "direction speed", "Flies away.");
// The range has no lower bound, only the upper limit of 10.
mEvent EV_TestOwl_Hoot("test_hoot", EVFLAG_DEFAULT, "i[,10]", "times", "Hoots at night.");
mEvent EV_Test_Chain("test_chain", EVFLAG_DEFAULT, nullptr, nullptr, nullptr);
mEvent EV_Test_Vanish("test_vanish", EVFLAG_DEFAULT, nullptr, nullptr, nullptr);
mEvent EV_Test_Late("test_late", EVFLAG_DEFAULT, nullptr, nullptr, nullptr);
mEvent EV_Test_Hook("test_hook", EVFLAG_DEFAULT, nullptr, nullptr, nullptr);

// Leaf first: within one file static construction follows this order.
ResponseDef<mClass> TestOwl::Responses[] = {
	{&EV_TestOwl_Hoot, MResponse(&TestOwl::Hoot)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(TestOwl, "TestOwl", "TestBird", nullptr)

ResponseDef<mClass> TestBird::Responses[] = {
	{&EV_TestAnimal_Eat, MResponse(&TestBird::Peck)},
	{&EV_TestBird_Fly, MResponse(&TestBird::Fly)},
	{nullptr, nullptr},
};
// The last argument is the class ID: CL_getClassForID finds the class by it, and warnings print
// "bird::" instead of the class name.
CLASS_DECLARATION(TestBird, "TestBird", "TestAnimal", "bird")

ResponseDef<mClass> TestAnimal::Responses[] = {
	{&EV_TestAnimal_Eat, MResponse(&TestAnimal::Eat)},
	{&EV_TestAnimal_Sleep, MResponse(&TestAnimal::Sleep)},
	{&EV_Test_Chain, MResponse(&TestAnimal::Chain)},
	{&EV_Test_Vanish, MResponse(&TestAnimal::Vanish)},
	{&EV_Test_Hook, MResponse(&TestAnimal::Hook)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(TestAnimal, "TestAnimal", "Listener", nullptr)

namespace fwtest {

std::vector<std::string> calls;
std::function<void(TestAnimal *, mEvent *)> hook;

// The name comes from the object's own class, so a TestOwl sent "test_eat" with "worm" logs
// "TestOwl.Peck worm", though Peck belongs to TestBird. Arguments count from 1.
static void Record(const mClass *who, const char *handler, mEvent *ev)
{
	std::string line = std::string(who->getClassname()) + "." + handler;
	for (int i = 1; i <= ev->NumArgs(); i++) {
		line += std::string(" ") + ev->GetString(i);
	}
	calls.push_back(line);
}

}  // namespace fwtest

void TestAnimal::Eat(mEvent *ev)
{
	fwtest::Record(this, "Eat", ev);
}

void TestAnimal::Sleep(mEvent *ev)
{
	fwtest::Record(this, "Sleep", ev);
}

void TestAnimal::Chain(mEvent *ev)
{
	fwtest::Record(this, "Chain", ev);
	// Every run queues a successor, so the chain has no end of its own.
	PostEvent(EV_Test_Chain, 0);
}

void TestAnimal::Vanish(mEvent *ev)
{
	fwtest::Record(this, "Vanish", ev);
	// Record reads the object, so it has to run first; nothing may touch the listener after this.
	delete this;
}

void TestAnimal::Hook(mEvent *ev)
{
	fwtest::Record(this, "Hook", ev);
	// Calling an empty std::function throws, so without a hook the event is only logged.
	if (fwtest::hook) {
		fwtest::hook(this, ev);
	}
}

void TestBird::Peck(mEvent *ev)
{
	fwtest::Record(this, "Peck", ev);
}

void TestBird::Fly(mEvent *ev)
{
	fwtest::Record(this, "Fly", ev);
}

void TestOwl::Hoot(mEvent *ev)
{
	fwtest::Record(this, "Hoot", ev);
}

namespace fwtest {

PrintCapture::PrintCapture()
{
	vexltest::StartPrintCapture();
}

PrintCapture::~PrintCapture()
{
	vexltest::StopPrintCapture();
}

std::string PrintCapture::text() const
{
	return vexltest::captured;
}

void PrintCapture::clear()
{
	vexltest::captured.clear();
}

void SetDeveloper(bool on)
{
	// Cvar_Get makes sure the variable exists and com_developer points at it before the value is
	// set.
	com_developer = Cvar_Get("developer", "0", 0);
	Cvar_Set("developer", on ? "1" : "0");
}

}  // namespace fwtest
