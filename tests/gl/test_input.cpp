// SDL events delivered to the real game window become system events.
#include <gtest/gtest.h>

#include "client/client.h"
#include "client/keycodes.h"
#include "renderer/sdl_input.h"
#include "renderer/sdl_video.h"
#include "tests/support/queued_events.h"
#include "tests/support/renderer_imports.h"

using namespace vexltest;

namespace {

// Drives the input glue through SDL's own queue: a test pushes made-up SDL events, lets the glue
// read them, and compares the system events that come out. SetUp opens a real window before
// starting input, and TearDown closes them in the opposite order. Deliver empties the queue, so
// what it returns covers just the events since the previous call. Changes to the mouse grab show
// up only after IN_Frame, so tests that depend on the grab run a frame before checking it.
class GlInputTest : public testing::Test {
protected:
	RendererTestEnv env;
	void SetUp() override
	{
		GLimp_SetVideoCalls(nullptr);
		Cvar_Set("r_fullscreen", "0");
		Cvar_Set("in_joystick", "0");
		// The client state is a global that outlives a single test, so the key owners start from a
		// known value.
		cls.keyOwners = 0;
		GLimp_Init();
		ASSERT_NE(screen, nullptr);
		IN_Init();
		Deliver();  // whatever the server sent on its own
	}
	void TearDown() override
	{
		IN_Shutdown();
		GLimp_Shutdown();
	}
	// Lets the glue read SDL's queue and hands back what it queued.
	static std::vector<QueuedEvent> Deliver()
	{
		Sys_SendKeyEvents();
		return TakeQueuedEvents();
	}
	// SDL_PushEvent returns 0 on success. The assertion is fatal only to this helper: after a
	// failed push the calling test carries on and fails at its own comparison.
	static void PushKey(Uint8 type, int sym, int mod = KMOD_NONE, Uint16 unicode = 0)
	{
		SDL_Event e{};
		e.type = type;
		e.key.type = type;
		e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
		e.key.keysym.sym = (SDLKey)sym;
		e.key.keysym.mod = (SDLMod)mod;
		e.key.keysym.unicode = unicode;
		ASSERT_EQ(SDL_PushEvent(&e), 0);
	}
};

TEST_F(GlInputTest, KeysBecomeKeyAndCharacterEvents)
{
	struct Case {
		const char *what;
		Uint8 type;
		int sym;
		Uint16 unicode;
		std::vector<QueuedEvent> events;
	};
	// A character event carries the character as a signed char: 0xE9 is 233, and 233 - 256 gives
	// the -23 expected for e acute. Enter and the keypad keys yield a key event alone, although
	// their unicode field is set.
	const Case cases[] = {
	    {"A", SDL_KEYDOWN, SDLK_a, 'a', {{SE_KEY, 97, 1}, {SE_CHAR, 97, 0}}},
	    {"A up", SDL_KEYUP, SDLK_a, 0, {{SE_KEY, 97, 0}}},
	    {"Enter", SDL_KEYDOWN, SDLK_RETURN, '\r', {{SE_KEY, K_ENTER, 1}}},
	    {"Caps Lock", SDL_KEYDOWN, SDLK_CAPSLOCK, 0, {}},
	    {"Caps Lock up", SDL_KEYUP, SDLK_CAPSLOCK, 0, {{SE_KEY, 0, 0}}},
	    {"keypad *", SDL_KEYDOWN, SDLK_KP_MULTIPLY, '*', {{SE_KEY, 42, 1}}},
	    {"keypad 7", SDL_KEYDOWN, SDLK_KP7, '7', {{SE_KEY, K_KP_HOME, 1}}},
	    {"F12", SDL_KEYDOWN, SDLK_F12, 0, {{SE_KEY, K_F12, 1}}},
	    {"right shift", SDL_KEYDOWN, SDLK_RSHIFT, 0, {{SE_KEY, K_SHIFT, 1}}},
	    {"e acute", SDL_KEYDOWN, SDLK_WORLD_73, 0xE9, {{SE_KEY, SDLK_WORLD_73, 1}, {SE_CHAR, -23, 0}}},
	};
	for (const Case &c : cases) {
		PushKey(c.type, c.sym, KMOD_NONE, c.unicode);
		const std::vector<QueuedEvent> events = Deliver();
		EXPECT_EQ(events, c.events) << c.what << ": " << ToString(events);
	}
}

TEST_F(GlInputTest, MouseButtonsAndMotionBecomeEvents)
{
	// A key of 0 means the button must queue nothing, as for button 6.
	struct Case {
		Uint8 button;
		int key;
	};
	for (const Case c : {Case{SDL_BUTTON_LEFT, K_MOUSE1}, Case{SDL_BUTTON_MIDDLE, K_MOUSE3},
	                     Case{SDL_BUTTON_RIGHT, K_MOUSE2}, Case{SDL_BUTTON_WHEELUP, K_MWHEELUP},
	                     Case{SDL_BUTTON_WHEELDOWN, K_MWHEELDOWN}, Case{6, 0}}) {
		SDL_Event e{};
		e.type = SDL_MOUSEBUTTONDOWN;
		e.button.type = SDL_MOUSEBUTTONDOWN;
		e.button.button = c.button;
		SDL_PushEvent(&e);
		const std::vector<QueuedEvent> expected =
		    c.key ? std::vector<QueuedEvent>{{SE_KEY, c.key, 1}} : std::vector<QueuedEvent>{};
		EXPECT_EQ(Deliver(), expected) << (int)c.button;
	}

	// Motion counts only once the game has the mouse.
	SDL_Event motion{};
	motion.type = SDL_MOUSEMOTION;
	motion.motion.type = SDL_MOUSEMOTION;
	motion.motion.xrel = 5;
	motion.motion.yrel = -3;
	SDL_PushEvent(&motion);
	EXPECT_EQ(Deliver(), std::vector<QueuedEvent>{});
	IN_Frame();
	// Drops whatever taking the mouse put in the queue, so the second motion is judged by itself.
	Deliver();
	SDL_PushEvent(&motion);
	const std::vector<QueuedEvent> events = Deliver();
	// Searches for the motion instead of comparing the whole list, so other events beside it do
	// not fail the test.
	EXPECT_NE(std::find(events.begin(), events.end(), QueuedEvent{SE_MOUSE, 5, -3}), events.end())
	    << ToString(events);
}

TEST_F(GlInputTest, CtrlGTogglesTheGrabAndTheNextFrameAppliesIt)
{
	IN_Frame();
	EXPECT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), SDL_GRAB_ON);
	CL_SetMousePos(100, 50);

	PushKey(SDL_KEYDOWN, SDLK_g, KMOD_LCTRL, 7);
	EXPECT_EQ(Deliver(), std::vector<QueuedEvent>{});
	// The key press changes the cvar at once; the grab itself follows in IN_Frame.
	EXPECT_STREQ(Cvar_VariableString("in_mousegrab"), "0");
	IN_Frame();
	EXPECT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), SDL_GRAB_OFF);

	PushKey(SDL_KEYDOWN, SDLK_g, KMOD_RCTRL, 7);
	PushKey(SDL_KEYUP, SDLK_g, KMOD_RCTRL, 0);
	// The press is swallowed by the toggle, but the release still arrives as an ordinary key
	// event.
	EXPECT_EQ(Deliver(), (std::vector<QueuedEvent>{{SE_KEY, 'g', 0}}));
	EXPECT_STREQ(Cvar_VariableString("in_mousegrab"), "1");
	IN_Frame();
	EXPECT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), SDL_GRAB_ON);
}

TEST_F(GlInputTest, AltEnterSetsFullScreenFromTheWindow)
{
	// Starts from 2, which neither expected result equals, so the check passes only if the key
	// press rewrote the cvar.
	Cvar_Set("r_fullscreen", "2");
	PushKey(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT, '\r');
	EXPECT_EQ(Deliver(), std::vector<QueuedEvent>{});
	EXPECT_STREQ(Cvar_VariableString("r_fullscreen"), (screen->flags & SDL_FULLSCREEN) ? "1" : "0");

	// With Control held as well it is an ordinary Enter.
	PushKey(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT | KMOD_LCTRL, '\r');
	EXPECT_EQ(Deliver(), (std::vector<QueuedEvent>{{SE_KEY, K_ENTER, 1}}));
}

}  // namespace

namespace {

// Outside a grab the UI's cursor is drawn where the (hidden) system pointer
// is each time the UI takes the mouse, whatever the game did with the mouse
// before; under a grab the cursor stays where the UI left it.
TEST_F(GlInputTest, TheUiTakesTheMouseWithItsCursorAtThePointer)
{
	struct Case {
		const char *grab;
		int x, y;
	};
	// Without a grab the cursor must move from (10, 20) to the pointer at (200, 100); with one it
	// must stay at (10, 20).
	for (const Case c : {Case{"0", 200, 100}, Case{"1", 10, 20}}) {
		Cvar_Set("in_mousegrab", c.grab);
		IN_MouseOff();
		IN_Frame();
		SDL_WarpMouse(200, 100);
		// Clears the motion caused by the warp before the UI's position is set.
		Deliver();
		CL_SetMousePos(10, 20);  // where the UI left its cursor
		IN_MouseOn();
		IN_Frame();
		int x = -1, y = -1;
		CL_GetMouseState(&x, &y, nullptr);
		EXPECT_EQ(x, c.x) << "in_mousegrab " << c.grab;
		EXPECT_EQ(y, c.y) << "in_mousegrab " << c.grab;
	}
	IN_MouseOff();
}

}  // namespace
