// Keyboard, mouse and joystick through SDL, turned into system events.
#include "renderer/sdl_input.h"

#include <cstring>

#include "client/keycodes.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/events.h"
#include "renderer/sdl_video.h"
#include "renderer/tr_local.h"
#include "unix/unix_shared.h"

static cvar_t *in_mouse;
static cvar_t *in_joystick;
static cvar_t *in_joyBallScale;
static cvar_t *joy_threshold;
static cvar_t *in_mousegrab;

static bool mouseAvailable;
static bool mouseActive;
static int mouseLastX, mouseLastY;
static bool uiHadTheMouse;
static bool keyRepeatEnabled = true;

// The mask of held buttons has one bit a button.
static constexpr int JOY_MAX_BUTTONS = 32;

static struct {
	bool available;
	SDL_Joystick *handle;
	int numButtons, numAxes, numHats, numBalls;
	unsigned oldButtons;
	unsigned oldDirections;
} joy;

// Bit i of the direction mask is reported as joyDirectionKeys[i].
static const int joyDirectionKeys[16] = {
    K_LEFTARROW, K_RIGHTARROW, K_UPARROW, K_DOWNARROW, K_JOY16, K_JOY17, K_JOY18, K_JOY19,
    K_JOY20,     K_JOY21,      K_JOY22,   K_JOY23,     K_JOY24, K_JOY25, K_JOY26, K_JOY27,
};

static const inJoystickCalls_t joyRealCalls = {
    SDL_NumJoysticks,       SDL_JoystickName,      SDL_JoystickOpen,      SDL_JoystickClose,
    SDL_JoystickUpdate,     SDL_JoystickNumButtons, SDL_JoystickNumAxes,  SDL_JoystickNumHats,
    SDL_JoystickNumBalls,   SDL_JoystickGetButton, SDL_JoystickGetAxis,   SDL_JoystickGetHat,
    SDL_JoystickGetBall,    SDL_GetError,
};
static inJoystickCalls_t joyCalls = joyRealCalls;

void IN_SetJoystickCalls(const inJoystickCalls_t *calls)
{
	joyCalls = calls ? *calls : joyRealCalls;
}

// Whether the window fills the screen. Not "r_fullscreen": that is what the
// player chose, and the window layer may have opened a window instead for
// this start (another program holding the pointer, a display without full
// screen).
static bool IN_Fullscreen(void)
{
	return screen && (screen->flags & SDL_FULLSCREEN);
}

static bool IN_VoodooDriver(void)
{
	return r_glDriver && !strcmp(r_glDriver->string, "libMesaVoodooGL.so.3.1");
}

// The pointer is grabbed exactly while the game has the mouse and either
// the grab cvar or full screen asks for it.
static void IN_ApplyGrab(void)
{
	const bool grab = mouseActive && (in_mousegrab->integer || IN_Fullscreen());
	sdlv.WM_GrabInput(grab ? SDL_GRAB_ON : SDL_GRAB_OFF);
}

void IN_ActivateMouse(void)
{
	if (!mouseAvailable || !screen || mouseActive) {
		return;
	}
	mouseActive = true;
	IN_ApplyGrab();
}

void IN_DeactivateMouse(void)
{
	if (!mouseAvailable || !screen || !mouseActive) {
		return;
	}
	Cvar_Set("in_mousegrab", "0");
	sdlv.WM_GrabInput(SDL_GRAB_OFF);
	mouseActive = false;
}

// SDL turns a grabbed pointer that is hidden into relative motion, warping
// it back into the window: what the game's mouse look needs, and no use to
// the menus, whose cursor must be where the pointer is (a player's pointer
// may also be moved to a place, not only by an amount). So the pointer is
// hidden from SDL only while the game has the mouse; while the UI has it,
// SDL shows it with a blank picture (the UI draws its own cursor) and the
// grab keeps it inside the window.
static SDL_Cursor *blankCursor;
static bool pointerShown;

void IN_WindowOpened(void)
{
	blankCursor = nullptr;  // SDL freed the last window's cursors
	pointerShown = false;
	uiHadTheMouse = false;
}

static void IN_ShowPointer(bool show)
{
	if (!screen || show == pointerShown) {
		return;
	}
	if (!blankCursor) {
		static Uint8 bits[8 * 8 / 8];
		blankCursor = SDL_CreateCursor(bits, bits, 8, 8, 0, 0);
		if (blankCursor) {
			SDL_SetCursor(blankCursor);
		}
	}
	if (show && !blankCursor) {
		return;  // a visible pointer would show beside the UI's cursor
	}
	sdlv.ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
	pointerShown = show;
}

// Whenever the UI takes the mouse, its cursor and the pointer meet, so the
// cursor the player sees is the place a click lands. Outside a grab the
// pointer moved freely while the game had the mouse and the cursor goes
// to it; in a grab the game's motion kept warping it, so it goes to the
// cursor.
static void IN_PlaceCursorAtThePointer(bool grabbed)
{
	const bool uiHasTheMouse = CL_GuiMouse() != 0;
	IN_ShowPointer(mouseActive && uiHasTheMouse);
	if (mouseActive && uiHasTheMouse && !uiHadTheMouse) {
		if (grabbed && pointerShown) {
			CL_GetMouseState(&mouseLastX, &mouseLastY, nullptr);
			SDL_WarpMouse((Uint16)mouseLastX, (Uint16)mouseLastY);
		} else {
			SDL_GetMouseState(&mouseLastX, &mouseLastY);
			CL_SetMousePos(mouseLastX, mouseLastY);
		}
	}
	uiHadTheMouse = uiHasTheMouse;
}

void IN_Activate(void) {}
void KBD_Init(void) {}
void KBD_Close(void) {}

// ---- Keys -------------------------------------------------------------------

// The engine key of an SDL key symbol; *typed receives the character of a
// plain symbol (0 when none).
static int IN_TranslateKey(const SDL_keysym &keysym, int *typed)
{
	static const int keypad[] = {
	    K_KP_INS,    K_KP_END,  K_KP_DOWNARROW, K_KP_PGDN,     K_KP_LEFTARROW, K_KP_5,
	    K_KP_RIGHTARROW, K_KP_HOME, K_KP_UPARROW, K_KP_PGUP, K_KP_DEL, K_KP_SLASH,
	    '*', K_KP_MINUS, K_KP_PLUS, K_KP_ENTER,
	};
	*typed = 0;
	const int sym = keysym.sym;
	if (sym >= SDLK_KP0 && sym <= SDLK_KP_ENTER) {
		return keypad[sym - SDLK_KP0];
	}
	if (sym >= SDLK_F1 && sym <= SDLK_F12) {
		return K_F1 + (sym - SDLK_F1);
	}
	switch (sym) {
	case SDLK_BACKSPACE: return K_BACKSPACE;
	case SDLK_TAB: return K_TAB;
	case SDLK_RETURN: return K_ENTER;
	case SDLK_PAUSE: return K_PAUSE;
	case SDLK_ESCAPE: return K_ESCAPE;
	case SDLK_DELETE: return K_DEL;
	case SDLK_UP: return K_UPARROW;
	case SDLK_DOWN: return K_DOWNARROW;
	case SDLK_RIGHT: return K_RIGHTARROW;
	case SDLK_LEFT: return K_LEFTARROW;
	case SDLK_INSERT: return K_INS;
	case SDLK_HOME: return K_HOME;
	case SDLK_END: return K_END;
	case SDLK_PAGEUP: return K_PGUP;
	case SDLK_PAGEDOWN: return K_PGDN;
	case SDLK_RSHIFT:
	case SDLK_LSHIFT: return K_SHIFT;
	case SDLK_RCTRL:
	case SDLK_LCTRL: return K_CTRL;
	case SDLK_RALT:
	case SDLK_LALT: return K_ALT;
	default: break;
	}
	if (sym < 256) {
		*typed = keysym.unicode & 0xff;
		return sym;
	}
	return 0;
}

// Ctrl+G and Alt+Enter; true when one of them took the press.
static bool IN_HotKey(const SDL_keysym &keysym)
{
	if (keysym.mod & KMOD_CTRL) {
		if (keysym.sym == SDLK_g) {
			Cvar_Set("in_mousegrab", in_mousegrab->integer ? "0" : "1");
			return true;
		}
		return false;
	}
	if ((keysym.mod & KMOD_ALT) && (keysym.sym == SDLK_RETURN || keysym.sym == SDLK_KP_ENTER) && screen) {
		// A toggle that did not happen (the pointer held elsewhere) changes
		// nothing the player chose.
		if (sdlv.WM_ToggleFullScreen(screen)) {
			Cvar_Set("r_fullscreen", (screen->flags & SDL_FULLSCREEN) ? "1" : "0");
		}
		return true;
	}
	return false;
}

static int IN_MouseButtonKey(int button)
{
	switch (button) {
	case SDL_BUTTON_LEFT: return K_MOUSE1;
	case SDL_BUTTON_MIDDLE: return K_MOUSE3;
	case SDL_BUTTON_RIGHT: return K_MOUSE2;
	case SDL_BUTTON_WHEELUP: return K_MWHEELUP;
	case SDL_BUTTON_WHEELDOWN: return K_MWHEELDOWN;
	default: return 0;
	}
}

static void IN_KeyPress(const SDL_keysym &keysym)
{
	if (IN_HotKey(keysym)) {
		return;
	}
	int typed;
	const int key = IN_TranslateKey(keysym, &typed);
	if (key) {
		Sys_QueEvent(0, SE_KEY, key, 1, 0, nullptr);
	}
	if (typed) {
		Sys_QueEvent(0, SE_CHAR, (signed char)typed, 0, 0, nullptr);
	}
}

static void IN_MouseMotion(const SDL_MouseMotionEvent &motion)
{
	if (!mouseActive) {
		return;
	}
	int dx, dy;
	if ((in_mousegrab->integer || IN_Fullscreen()) && !pointerShown) {
		dx = motion.xrel;
		dy = motion.yrel;
	} else {
		dx = motion.x - mouseLastX;
		dy = motion.y - mouseLastY;
		mouseLastX = motion.x;
		mouseLastY = motion.y;
	}
	Sys_QueEvent(Sys_Milliseconds(), SE_MOUSE, dx, dy, 0, nullptr);
}

void Sys_SendKeyEvents(void)
{
	if (!SDL_WasInit(SDL_INIT_VIDEO)) {
		return;
	}
	if (keyRepeatEnabled && !CL_KeyOwners()) {
		sdlv.EnableKeyRepeat(0, 0);
		keyRepeatEnabled = false;
	} else if (!keyRepeatEnabled && CL_KeyOwners()) {
		sdlv.EnableKeyRepeat(500, 30);
		keyRepeatEnabled = true;
	}

	SDL_Event event;
	while (SDL_PollEvent(&event)) {
		switch (event.type) {
		case SDL_ACTIVEEVENT:
			if (mouseActive && event.active.gain && (event.active.state & SDL_APPMOUSEFOCUS)) {
				SDL_GetMouseState(&mouseLastX, &mouseLastY);
				CL_SetMousePos(mouseLastX, mouseLastY);
			}
			break;
		case SDL_KEYDOWN:
			IN_KeyPress(event.key.keysym);
			break;
		case SDL_KEYUP: {
			int typed;
			Sys_QueEvent(0, SE_KEY, IN_TranslateKey(event.key.keysym, &typed), 0, 0, nullptr);
			break;
		}
		case SDL_MOUSEMOTION:
			IN_MouseMotion(event.motion);
			break;
		case SDL_MOUSEBUTTONDOWN:
		case SDL_MOUSEBUTTONUP: {
			const int key = IN_MouseButtonKey(event.button.button);
			if (key) {
				Sys_QueEvent(0, SE_KEY, key, event.type == SDL_MOUSEBUTTONDOWN, 0, nullptr);
			}
			break;
		}
		default:
			break;
		}
	}
}

// ---- Joystick ---------------------------------------------------------------

float JoyToF(int value)
{
	return (float)value / 32768.0f;
}

void IN_StartupJoystick(void)
{
	memset(&joy, 0, sizeof(joy));
	if (!in_joystick->integer) {
		Com_Printf("Joystick is not active.\n");
		return;
	}
	if (joyCalls.NumJoysticks() <= 0) {
		Com_Printf("joystick not found -- driver not present\n");
		return;
	}
	const char *name = joyCalls.JoystickName(0);
	Com_Printf("Joystick: %s\n", name ? name : "");
	joy.handle = joyCalls.JoystickOpen(0);
	if (!joy.handle) {
		Com_Printf("Unable to open joystick: %s\n", joyCalls.GetError());
		return;
	}
	joy.numButtons = joyCalls.JoystickNumButtons(joy.handle);
	joy.numAxes = joyCalls.JoystickNumAxes(joy.handle);
	joy.numHats = joyCalls.JoystickNumHats(joy.handle);
	joy.numBalls = joyCalls.JoystickNumBalls(joy.handle);
	Com_Printf("buttons: %d", joy.numButtons);
	Com_Printf(", axes: %d", joy.numAxes);
	Com_Printf(joy.numHats ? ", has POV" : ", no POV");
	Com_Printf(joy.numBalls ? ", has ball\n" : ", no balls\n");
	joy.oldButtons = 0;
	joy.oldDirections = 0;
	joy.available = true;
}

void IN_ShutdownJoystick(void)
{
	if (!joy.available) {
		return;
	}
	joyCalls.JoystickClose(joy.handle);
	joy.handle = nullptr;
	joy.available = false;
}

// Queues a key press or release for every bit that changed.
static void IN_QueueChangedKeys(unsigned oldMask, unsigned newMask, int numBits, const int *keys, int firstKey)
{
	for (int i = 0; i < numBits; i++) {
		const unsigned bit = 1u << i;
		if ((oldMask ^ newMask) & bit) {
			Sys_QueEvent(0, SE_KEY, keys ? keys[i] : firstKey + i, (newMask & bit) ? 1 : 0, 0, nullptr);
		}
	}
}

void IN_JoyMove(void)
{
	if (!joy.available) {
		return;
	}
	joyCalls.JoystickUpdate();

	// Buttons past the mask's last bit have no key of their own.
	const int numButtons = joy.numButtons < JOY_MAX_BUTTONS ? joy.numButtons : JOY_MAX_BUTTONS;
	unsigned buttons = 0;
	for (int i = 0; i < numButtons; i++) {
		if (joyCalls.JoystickGetButton(joy.handle, i)) {
			buttons |= 1u << i;
		}
	}
	IN_QueueChangedKeys(joy.oldButtons, buttons, JOY_MAX_BUTTONS, nullptr, K_JOY1);
	joy.oldButtons = buttons;

	unsigned directions = 0;
	const int numAxes = joy.numAxes < 6 ? joy.numAxes : 6;
	for (int i = 0; i < numAxes; i++) {
		const float v = JoyToF(joyCalls.JoystickGetAxis(joy.handle, i));
		if (v < -joy_threshold->value) {
			directions |= 1u << (2 * i);
		} else if (v > joy_threshold->value) {
			directions |= 1u << (2 * i + 1);
		}
	}
	if (joy.numHats) {
		const Uint8 hat = joyCalls.JoystickGetHat(joy.handle, 0);
		directions |= (hat & SDL_HAT_UP) ? 1u << 12 : 0;
		directions |= (hat & SDL_HAT_DOWN) ? 1u << 13 : 0;
		directions |= (hat & SDL_HAT_RIGHT) ? 1u << 14 : 0;
		directions |= (hat & SDL_HAT_LEFT) ? 1u << 15 : 0;
	}
	IN_QueueChangedKeys(joy.oldDirections, directions, 16, joyDirectionKeys, 0);
	joy.oldDirections = directions;

	if (joy.numBalls) {
		int dx = 0, dy = 0;
		joyCalls.JoystickGetBall(joy.handle, 0, &dx, &dy);
		dx = R_SaturateToInt(dx * in_joyBallScale->value);
		dy = R_SaturateToInt(dy * in_joyBallScale->value);
		if (dx || dy) {
			Sys_QueEvent(0, SE_MOUSE, dx, dy, 0, nullptr);
		}
	}
}

// ---- Life cycle ---------------------------------------------------------------

void IN_Init(void)
{
	in_mouse = Cvar_Get("in_mouse", "1", CVAR_ARCHIVE);
	in_joyBallScale = Cvar_Get("in_joyBallScale", "0.02", CVAR_ARCHIVE);
	joy_threshold = Cvar_Get("joy_threshold", "0.15", CVAR_ARCHIVE);
	in_mousegrab = Cvar_Get("in_mousegrab", "1", CVAR_ARCHIVE);
	in_joystick = Cvar_Get("in_joystick", "0", CVAR_ARCHIVE | CVAR_LATCH);
	mouseAvailable = in_mouse->value != 0;
	uiHadTheMouse = false;
	IN_StartupJoystick();
	in_joystick->modified = qfalse;
}

void IN_Shutdown(void)
{
	mouseAvailable = false;
	IN_ShutdownJoystick();
}

void IN_Frame(void)
{
	if (!in_mousegrab) {
		return;  // input was never started
	}
	const bool fullscreen = IN_Fullscreen();
	IN_JoyMove();

	if ((CL_KeyOwners() & KEYOWNER_RESERVED) && !fullscreen && !IN_VoodooDriver()) {
		IN_DeactivateMouse();
		return;
	}
	if (in_mousegrab->modified) {
		in_mousegrab->modified = qfalse;
		sdlv.WM_GrabInput((in_mousegrab->integer || fullscreen) ? SDL_GRAB_ON : SDL_GRAB_OFF);
		if (!in_mousegrab->integer && !fullscreen) {
			CL_SetMousePos(mouseLastX, mouseLastY);
		} else {
			CL_GetMouseState(&mouseLastX, &mouseLastY, nullptr);
		}
	}
	IN_ActivateMouse();
	IN_PlaceCursorAtThePointer(in_mousegrab->integer || fullscreen);
}
