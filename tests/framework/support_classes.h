// A small listener hierarchy shared by the framework tests, with events of
// its own, and helpers to capture printed text and drop errors.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/listener.h"

extern mEvent EV_TestAnimal_Eat;    // "test_eat": food, optional amount
extern mEvent EV_TestAnimal_Sleep;  // "test_sleep"
extern mEvent EV_TestBird_Fly;      // "test_fly": direction, optional speed in [0,1]
extern mEvent EV_TestOwl_Hoot;      // "test_hoot": times, at most 10
extern mEvent EV_Test_Chain;        // "test_chain": posts itself again without delay
extern mEvent EV_Test_Vanish;       // "test_vanish": the handler deletes its listener
extern mEvent EV_Test_Late;         // "test_late": answered by nobody
extern mEvent EV_Test_Hook;         // "test_hook": runs fwtest::hook

// TestOwl -> TestBird -> TestAnimal -> Listener. support_classes.cpp
// registers them leaf first, so each is entered before its superclass.
class TestAnimal : public mListener {
	CLASS_PROTOTYPE(TestAnimal);

public:
	int legs = 4;
	void Eat(mEvent *ev);
	void Sleep(mEvent *ev);
	void Chain(mEvent *ev);
	void Vanish(mEvent *ev);
	void Hook(mEvent *ev);
};

class TestBird : public TestAnimal {
	CLASS_PROTOTYPE(TestBird);

public:
	TestBird() { legs = 2; }
	void Peck(mEvent *ev);  // its own answer to "test_eat"
	void Fly(mEvent *ev);
};

class TestOwl : public TestBird {
	CLASS_PROTOTYPE(TestOwl);

public:
	void Hoot(mEvent *ev);
};

namespace fwtest {

// What the handlers did, one entry a call: "Class.Handler arg arg".
extern std::vector<std::string> calls;

// What the "test_hook" handler does, with its listener and event.
extern std::function<void(TestAnimal *, mEvent *)> hook;

// Everything Com_Printf printed while a capture is open.
class PrintCapture {
public:
	PrintCapture();
	~PrintCapture();
	std::string text() const;
	void clear();
};

// Runs fn and returns the message of the drop error it raised ("" when none).
template <class Fn>
std::string DropMessage(Fn &&fn);

// Turns developer output on (or off).
void SetDeveloper(bool on);

}  // namespace fwtest

#include "common/common.h"

template <class Fn>
std::string fwtest::DropMessage(Fn &&fn)
{
	try {
		fn();
	} catch (const comError_t &e) {
		return e.level == ERR_DROP ? std::string(com_errorMessage) : std::string("<level ") + std::to_string(e.level) + ">";
	}
	return "";
}
