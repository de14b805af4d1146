// The joystick turned into key events, through a stand-in joystick.
#include <gtest/gtest.h>

#include <climits>

#include "client/keycodes.h"
#include "renderer/sdl_input.h"
#include "tests/support/print_capture.h"
#include "tests/support/queued_events.h"
#include "tests/support/renderer_imports.h"

using namespace vexltest;

namespace {

// Runs the joystick code against a scripted device and checks the key and mouse events it queues.
// The callbacks in `fakeCalls` read the one global `fake`, so a test changes the device by writing
// its fields between polls. Counts and the `in_joystick` setting are put in place before IN_Init;
// after that, Poll runs one frame and hands back only what that frame queued. SetUp resets the
// device, and TearDown empties the event queue so nothing leaks into the next test.
struct FakeJoystick {
	int buttons = 12, axes = 6, hats = 1, balls = 0;
	bool present = true, opens = true;
	std::vector<Uint8> held = std::vector<Uint8>(64);
	Sint16 axis[6] = {};
	Uint8 hat = SDL_HAT_CENTERED;
	int ballX = 0, ballY = 0;
};
FakeJoystick fake;
// Only needs to be non-null: the callbacks ignore the handle they are given and read `fake`
// directly.
SDL_Joystick *const FAKE_HANDLE = reinterpret_cast<SDL_Joystick *>(&fake);

// Filled by position, so the order must follow the members of inJoystickCalls_t. Lambdas without
// captures convert to plain function pointers, which is why the state is global.
const inJoystickCalls_t fakeCalls = {
    [] { return fake.present ? 1 : 0; },
    [](int) -> const char * { return "Test Pad"; },
    [](int) { return fake.opens ? FAKE_HANDLE : nullptr; },
    [](SDL_Joystick *) {},
    [] {},
    [](SDL_Joystick *) { return fake.buttons; },
    [](SDL_Joystick *) { return fake.axes; },
    [](SDL_Joystick *) { return fake.hats; },
    [](SDL_Joystick *) { return fake.balls; },
    [](SDL_Joystick *, int b) -> Uint8 { return fake.held.at(b); },
    [](SDL_Joystick *, int a) { return fake.axis[a]; },
    [](SDL_Joystick *, int) { return fake.hat; },
    [](SDL_Joystick *, int, int *dx, int *dy) {
	    *dx = fake.ballX;
	    *dy = fake.ballY;
	    return 0;
    },
    []() -> char * {
	    // Static, because the returned pointer is read after the call ends.
	    static char text[] = "busy";
	    return text;
    },
};

class JoystickTest : public testing::Test {
protected:
	RendererTestEnv env;
	void SetUp() override
	{
		fake = FakeJoystick{};
		IN_SetJoystickCalls(&fakeCalls);
		Cvar_Set("in_joystick", "1");
	}
	void TearDown() override
	{
		// Shut down while the fake calls are still installed, then remove them.
		IN_Shutdown();
		IN_SetJoystickCalls(nullptr);
		StopPrintCapture();
		TakeQueuedEvents();
	}
	std::vector<QueuedEvent> Poll()
	{
		IN_JoyMove();
		return TakeQueuedEvents();
	}
};

QueuedEvent Key(int key, int down) { return {SE_KEY, key, down}; }

TEST_F(JoystickTest, StartUpReportsWhatItFound)
{
	struct Case {
		const char *active;
		bool present, opens;
		int hats, balls;
		const char *printed;
	};
	const Case cases[] = {
	    {"0", true, true, 1, 0, "Joystick is not active.\n"},
	    {"1", false, true, 1, 0, "joystick not found -- driver not present\n"},
	    {"1", true, false, 1, 0, "Joystick: Test Pad\nUnable to open joystick: busy\n"},
	    {"1", true, true, 1, 0, "Joystick: Test Pad\nbuttons: 12, axes: 6, has POV, no balls\n"},
	    {"1", true, true, 0, 1, "Joystick: Test Pad\nbuttons: 12, axes: 6, no POV, has ball\n"},
	};
	for (const Case &c : cases) {
		fake.present = c.present;
		fake.opens = c.opens;
		fake.hats = c.hats;
		fake.balls = c.balls;
		Cvar_Set("in_joystick", c.active);
		StartPrintCapture();
		IN_Init();
		EXPECT_EQ(captured, c.printed);
		IN_Shutdown();
	}
}

TEST_F(JoystickTest, AxesPastTheThresholdAndTheHatBecomeDirectionKeys)
{
	Cvar_Set("joy_threshold", "0.25");
	IN_Init();
	fake.axis[0] = 8192;  // exactly the threshold
	fake.axis[1] = -8192;
	EXPECT_EQ(Poll(), std::vector<QueuedEvent>{});

	fake.axis[0] = 8193;
	fake.axis[1] = -8193;
	fake.axis[2] = -20000;
	fake.axis[5] = 32767;
	fake.hat = SDL_HAT_LEFTUP;
	// Axes from 2 on have two keys apiece, negative first: axis 2 gives K_JOY16 and K_JOY17, so
	// axis 5 positive is K_JOY23. A diagonal hat presses two keys at once.
	EXPECT_EQ(Poll(), (std::vector<QueuedEvent>{Key(K_RIGHTARROW, 1), Key(K_UPARROW, 1), Key(K_JOY16, 1),
	                                              Key(K_JOY23, 1), Key(K_JOY24, 1), Key(K_JOY27, 1)}));
	// Held directions queue nothing more; only changes do.
	EXPECT_EQ(Poll(), std::vector<QueuedEvent>{});

	fake.axis[2] = 0;
	fake.hat = SDL_HAT_UP;
	EXPECT_EQ(Poll(), (std::vector<QueuedEvent>{Key(K_JOY16, 0), Key(K_JOY27, 0)}));
}

TEST_F(JoystickTest, ButtonsAreKeysFromJoy1AndStopAtTheThirtySecond)
{
	fake.buttons = 40;
	IN_Init();
	// Index 15 gives K_JOY16 and 31 gives K_JOY32; 32 and 39 lie past the limit and stay silent,
	// on release too.
	fake.held[0] = fake.held[15] = fake.held[31] = fake.held[32] = fake.held[39] = 1;
	EXPECT_EQ(Poll(), (std::vector<QueuedEvent>{Key(K_JOY1, 1), Key(K_JOY16, 1), Key(K_JOY32, 1)}));
	fake.held[15] = fake.held[39] = 0;
	EXPECT_EQ(Poll(), (std::vector<QueuedEvent>{Key(K_JOY16, 0)}));
}

TEST_F(JoystickTest, BallMotionIsScaledAndTruncated)
{
	fake.balls = 1;
	Cvar_Set("in_joyBallScale", "0.5");
	IN_Init();
	fake.ballX = 5;
	fake.ballY = -3;
	// 2.5 becomes 2 and -1.5 becomes -1: truncation is toward zero, where rounding down would give
	// -2.
	EXPECT_EQ(Poll(), (std::vector<QueuedEvent>{{SE_MOUSE, 2, -1}}));
	fake.ballX = 1;
	fake.ballY = 1;
	// Both products are 0.5 and truncate to 0, and a zero move queues no event.
	EXPECT_EQ(Poll(), std::vector<QueuedEvent>{});
	// A scale from the configuration past the int range saturates; NaN moves nothing.
	fake.ballX = 5;
	fake.ballY = -3;
	Cvar_Set("in_joyBallScale", "1e30");
	EXPECT_EQ(Poll(), (std::vector<QueuedEvent>{{SE_MOUSE, INT_MAX, INT_MIN}}));
	Cvar_Set("in_joyBallScale", "nan");
	EXPECT_EQ(Poll(), std::vector<QueuedEvent>{});
}

}  // namespace
