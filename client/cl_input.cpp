// Movement buttons pressed and released by bound "+" and "-" commands, the
// mouse and joystick, and the user command built from them every frame;
// also the UI cursor and the camera-look offset.
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "client/client.h"
#include "client/keys.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/q_math.h"

typedef struct {
	int down[2];  // keys holding the button, 0 = free; -1 = the console
	int downtime;
	int msec;  // held and not yet consumed
	int active;
	int wasPressed;  // went down since the last user command
} kbutton_t;

static kbutton_t in_up, in_down, in_left, in_right, in_forward, in_back;
static kbutton_t in_lookup, in_lookdown, in_moveleft, in_moveright;
static kbutton_t in_strafe, in_speed, in_cameralook;
static kbutton_t in_buttons[7];

int in_mlooking;
int in_guimouse;
unsigned frame_msec;
int old_com_frameTime;
float camera_offset[3];
int camera_reset;

int CL_GuiMouse(void)
{
	return in_guimouse;
}

static cvar_t *cl_debugMove;

// A user command covers at most this much time.
#define MAX_FRAME_MSEC 200u
// A key held for the whole command moves this far.
#define MOVE_SPEED 127

static int CL_ClampInt(long long value, int low, int high)
{
	return value < low ? low : value > high ? high : (int)value;
}

//
// Buttons
//

// Press and release times come from command arguments, which a
// configuration file can set to anything: their differences saturate.
static int IN_AddTime(int msec, long long elapsed)
{
	return CL_ClampInt(msec + elapsed, INT_MIN, INT_MAX);
}

static void IN_KeyDown(kbutton_t *b)
{
	const char *c = Cmd_Argv(1);
	const int k = c[0] ? atoi(c) : -1;

	if (k == b->down[0] || k == b->down[1]) {
		return;  // key repeat
	}
	if (!b->down[0]) {
		b->down[0] = k;
	} else if (!b->down[1]) {
		b->down[1] = k;
	} else {
		Com_Printf("Three keys down for a button!\n");
		return;
	}
	if (b->active) {
		return;
	}
	b->downtime = atoi(Cmd_Argv(2));
	b->active = 1;
	b->wasPressed = 1;
}

static void IN_KeyUp(kbutton_t *b)
{
	const char *c = Cmd_Argv(1);
	if (!c[0]) {
		// Typed at the console: whatever holds the button lets go.
		b->down[0] = b->down[1] = 0;
		b->active = 0;
		return;
	}
	const int k = atoi(c);
	if (b->down[0] == k) {
		b->down[0] = 0;
	} else if (b->down[1] == k) {
		b->down[1] = 0;
	} else {
		return;  // the press went to a menu
	}
	if (b->down[0] || b->down[1]) {
		return;
	}
	b->active = 0;
	const int uptime = atoi(Cmd_Argv(2));
	if (uptime) {
		b->msec = IN_AddTime(b->msec, (long long)uptime - b->downtime);
	} else {
		b->msec += (int)(frame_msec / 2);
	}
}

// The fraction of the current command's time the button was held.
static float CL_KeyState(kbutton_t *key)
{
	int msec = key->msec;
	key->msec = 0;
	if (key->active) {
		if (!key->downtime) {
			msec = com_frameTime;
		} else {
			msec = IN_AddTime(msec, (long long)com_frameTime - key->downtime);
		}
		key->downtime = com_frameTime;
	}
	float val = (float)msec / (float)frame_msec;
	if (val < 0) {
		val = 0;
	}
	if (val > 1) {
		val = 1;
	}
	return val;
}

#define IN_BUTTON_COMMANDS(name, button)                         \
	static void IN_##name##Down(void) { IN_KeyDown(&(button)); } \
	static void IN_##name##Up(void) { IN_KeyUp(&(button)); }

IN_BUTTON_COMMANDS(Up, in_up)
IN_BUTTON_COMMANDS(Down, in_down)
IN_BUTTON_COMMANDS(Left, in_left)
IN_BUTTON_COMMANDS(Right, in_right)
IN_BUTTON_COMMANDS(Forward, in_forward)
IN_BUTTON_COMMANDS(Back, in_back)
IN_BUTTON_COMMANDS(LookUp, in_lookup)
IN_BUTTON_COMMANDS(LookDown, in_lookdown)
IN_BUTTON_COMMANDS(Strafe, in_strafe)
IN_BUTTON_COMMANDS(MoveLeft, in_moveleft)
IN_BUTTON_COMMANDS(MoveRight, in_moveright)
IN_BUTTON_COMMANDS(Speed, in_speed)
IN_BUTTON_COMMANDS(CameraLook, in_cameralook)
IN_BUTTON_COMMANDS(Button0, in_buttons[0])
IN_BUTTON_COMMANDS(Button1, in_buttons[1])
IN_BUTTON_COMMANDS(Button2, in_buttons[2])
IN_BUTTON_COMMANDS(Button3, in_buttons[3])
IN_BUTTON_COMMANDS(Button4, in_buttons[4])
IN_BUTTON_COMMANDS(Button5, in_buttons[5])
IN_BUTTON_COMMANDS(Button6, in_buttons[6])

void IN_ButtonDown(void)
{
	IN_KeyDown(&in_buttons[1]);
}

void IN_ButtonUp(void)
{
	IN_KeyUp(&in_buttons[1]);
}

void IN_CenterView(void)
{
	camera_reset = 1;
	cl.viewAngles[PITCH] = -(float)cl.snap.ps.delta_angles[PITCH] * 360.0f / 65536.0f;
}

static void IN_MLookDown(void)
{
	in_mlooking = 1;
}

static void IN_MLookUp(void)
{
	in_mlooking = 0;
	if (!Cvar_VariableIntegerValue("freelook")) {
		IN_CenterView();
	}
}

void IN_MouseOn(void)
{
	// No "+" command of a mouse button may stay pressed behind the UI.
	for (int key = K_MOUSE1; key <= K_MOUSE5; key++) {
		if (Key_IsDown(key)) {
			CL_KeyEvent(key, 0, 0);
		}
	}
	in_guimouse = 1;
}

void IN_MouseOff(void)
{
	in_guimouse = 0;
}

void IN_ToggleMouse(void)
{
	if (in_guimouse) {
		IN_MouseOff();
	} else {
		IN_MouseOn();
	}
}

float *get_camera_offset(int *lookActive, int *reset)
{
	*lookActive = in_cameralook.active;
	*reset = camera_reset;
	camera_reset = 0;
	return camera_offset;
}

struct inputCommand_t {
	const char *name;
	cmdFunction_t function;
};

static const inputCommand_t in_commands[] = {
    {"+moveup", IN_UpDown},           {"-moveup", IN_UpUp},
    {"+movedown", IN_DownDown},       {"-movedown", IN_DownUp},
    {"+left", IN_LeftDown},           {"-left", IN_LeftUp},
    {"+right", IN_RightDown},         {"-right", IN_RightUp},
    {"+forward", IN_ForwardDown},     {"-forward", IN_ForwardUp},
    {"+back", IN_BackDown},           {"-back", IN_BackUp},
    {"+lookup", IN_LookUpDown},       {"-lookup", IN_LookUpUp},
    {"+lookdown", IN_LookDownDown},   {"-lookdown", IN_LookDownUp},
    {"+strafe", IN_StrafeDown},       {"-strafe", IN_StrafeUp},
    {"+moveleft", IN_MoveLeftDown},   {"-moveleft", IN_MoveLeftUp},
    {"+moveright", IN_MoveRightDown}, {"-moveright", IN_MoveRightUp},
    {"+attackright", IN_Button0Down}, {"-attackright", IN_Button0Up},
    {"+attackleft", IN_Button1Down},  {"-attackleft", IN_Button1Up},
    {"+sneak", IN_Button2Down},       {"-sneak", IN_Button2Up},
    {"+holster", IN_Button4Down},     {"-holster", IN_Button4Up},
    {"+use", IN_Button5Down},         {"-use", IN_Button5Up},
    {"+speed", IN_SpeedDown},         {"-speed", IN_SpeedUp},
    {"+button0", IN_Button0Down},     {"-button0", IN_Button0Up},
    {"+button1", IN_Button1Down},     {"-button1", IN_Button1Up},
    {"+button2", IN_Button2Down},     {"-button2", IN_Button2Up},
    {"+button3", IN_Button3Down},     {"-button3", IN_Button3Up},
    {"+button4", IN_Button4Down},     {"-button4", IN_Button4Up},
    {"+button5", IN_Button5Down},     {"-button5", IN_Button5Up},
    {"+button6", IN_Button6Down},     {"-button6", IN_Button6Up},
    {"+mlook", IN_MLookDown},         {"-mlook", IN_MLookUp},
    {"+togglemouse", IN_ToggleMouse},
    {"+cameralook", IN_CameraLookDown}, {"-cameralook", IN_CameraLookUp},
    {"centerview", IN_CenterView},
};
static_assert(sizeof(in_commands) / sizeof(in_commands[0]) == 54);

void CL_InitInput(void)
{
	for (const inputCommand_t &c : in_commands) {
		Cmd_AddCommand(c.name, c.function);
	}
	Cvar_Get("cl_nodelta", "0", 0);  // read by the packet writer
	cl_debugMove = Cvar_Get("cl_debugMove", "0", 0);
}

//
// Mouse and joystick events
//

void CL_MouseEvent(int dx, int dy, int)
{
	if (in_guimouse) {
		cl.mouseX = CL_ClampInt((long long)cl.mouseX + dx, 0, cls.glconfig.vidWidth);
		cl.mouseY = CL_ClampInt((long long)cl.mouseY + dy, 0, cls.glconfig.vidHeight);
		return;
	}
	// Saturating: a flood of events in one frame must not wrap around.
	int *x = &cl.mouseDx[cl.mouseIndex];
	int *y = &cl.mouseDy[cl.mouseIndex];
	*x = CL_ClampInt((long long)*x + dx, INT_MIN, INT_MAX);
	*y = CL_ClampInt((long long)*y + dy, INT_MIN, INT_MAX);
}

void CL_JoystickEvent(int axis, int value, int)
{
	if (axis < 0 || axis > 5) {
		Com_Error(ERR_DROP, "CL_JoystickEvent: bad axis %i", axis);
	}
	cl.joystickAxis[axis] = value;
}

void CL_GetMouseState(int *x, int *y, int *buttons)
{
	if (x) {
		*x = cl.mouseX;
	}
	if (y) {
		*y = cl.mouseY;
	}
	if (buttons) {
		*buttons = in_guimouse ? cl.mouseButtons : 0;
	}
}

void CL_SetMousePos(int x, int y)
{
	cl.mouseX = x;
	cl.mouseY = y;
}

// The UI samples the buttons once a frame. A quick click, or one at a low
// frame rate, brings its press and release in the same frame, so the held
// buttons alone would never show it: the buttons pressed since the last
// sample count as held for one sample, and the release shows in the next.
int CL_TakeMouseClicks(void)
{
	const int clicks = in_guimouse ? cl.mouseClicks : 0;
	cl.mouseClicks = 0;
	return clicks;
}

//
// Building a user command
//

static signed char CL_ClampChar(float value)
{
	if (value != value) {
		return 0;
	}
	if (value < -128) {
		return -128;
	}
	if (value > 127) {
		return 127;
	}
	return (signed char)(int)value;
}

// The angle speed of key and joystick turning for this frame.
static float CL_AngleSpeed(void)
{
	float speed = (float)cls.frameTime * 0.001f;
	if (in_speed.active) {
		speed *= Cvar_VariableValue("cl_anglespeedkey");
	}
	return speed;
}

static void CL_AdjustAngles(float speed)
{
	const float yawSpeed = speed * Cvar_VariableValue("cl_yawspeed");
	const float pitchSpeed = speed * Cvar_VariableValue("cl_pitchspeed");
	if (!in_strafe.active) {
		cl.viewAngles[YAW] -= yawSpeed * CL_KeyState(&in_right);
		cl.viewAngles[YAW] += yawSpeed * CL_KeyState(&in_left);
	}
	cl.viewAngles[PITCH] -= pitchSpeed * CL_KeyState(&in_lookup);
	cl.viewAngles[PITCH] += pitchSpeed * CL_KeyState(&in_lookdown);
}

static int CL_ButtonBits(void)
{
	int buttons = 0;
	for (int i = 0; i < 7; i++) {
		if (in_buttons[i].active || in_buttons[i].wasPressed) {
			buttons |= 1 << i;
		}
		in_buttons[i].wasPressed = 0;
	}
	if ((Cvar_VariableIntegerValue("cl_run") != 0) != (in_speed.active != 0)) {
		buttons |= 8;
	}
	if (anykeydown && !cls.keyOwners) {
		buttons |= 128;
	}
	return buttons;
}

// Each step truncates to an integer before the next one reads its key.
static void CL_KeyMove(usercmd_t *cmd)
{
	int side = 0;
	int up = 0;
	int forward = 0;
	if (in_strafe.active) {
		side += (int)(MOVE_SPEED * CL_KeyState(&in_right));
		side -= (int)(MOVE_SPEED * CL_KeyState(&in_left));
	}
	side += (int)(MOVE_SPEED * CL_KeyState(&in_moveright));
	side -= (int)(MOVE_SPEED * CL_KeyState(&in_moveleft));
	up += (int)(MOVE_SPEED * CL_KeyState(&in_up));
	up -= (int)(MOVE_SPEED * CL_KeyState(&in_down));
	forward += (int)(MOVE_SPEED * CL_KeyState(&in_forward));
	forward -= (int)(MOVE_SPEED * CL_KeyState(&in_back));
	cmd->forwardmove = CL_ClampChar((float)forward);
	cmd->rightmove = CL_ClampChar((float)side);
	cmd->upmove = CL_ClampChar((float)up);
}

static void CL_MouseMove(usercmd_t *cmd)
{
	float mx, my;
	if (Cvar_VariableIntegerValue("m_filter")) {
		mx = ((float)cl.mouseDx[0] + (float)cl.mouseDx[1]) * 0.5f;
		my = ((float)cl.mouseDy[0] + (float)cl.mouseDy[1]) * 0.5f;
	} else {
		mx = (float)cl.mouseDx[cl.mouseIndex];
		my = (float)cl.mouseDy[cl.mouseIndex];
	}
	cl.mouseIndex ^= 1;
	cl.mouseDx[cl.mouseIndex] = 0;
	cl.mouseDy[cl.mouseIndex] = 0;

	const float rate = sqrtf(mx * mx + my * my) / (float)frame_msec;
	const float accel = Cvar_VariableValue("sensitivity") + rate * Cvar_VariableValue("cl_mouseAccel");
	if (Cvar_VariableIntegerValue("cl_showmouserate") && rate) {
		Com_Printf("%f : %f\n", rate, accel);
	}
	mx *= accel;
	my *= accel;
	if (!mx && !my) {
		return;
	}

	const float m_yaw = Cvar_VariableValue("m_yaw");
	const float m_pitch = Cvar_VariableValue("m_pitch");
	const float m_forward = Cvar_VariableValue("m_forward");
	camera_offset[YAW] -= m_yaw * mx;
	camera_offset[PITCH] += m_pitch * my;
	if (in_cameralook.active) {
		return;  // the mouse drives only the camera offset
	}
	if (in_strafe.active) {
		cmd->rightmove = CL_ClampChar(cmd->rightmove + Cvar_VariableValue("m_side") * mx);
		cmd->forwardmove = CL_ClampChar(cmd->forwardmove - m_forward * my);
		cmd->upmove = CL_ClampChar(cmd->upmove - Cvar_VariableValue("m_up") * my);
	} else {
		cl.viewAngles[YAW] -= m_yaw * mx;
	}
	if ((in_mlooking || Cvar_VariableIntegerValue("freelook")) && !in_strafe.active) {
		cl.viewAngles[PITCH] += m_pitch * my;
	} else {
		cmd->forwardmove = CL_ClampChar(cmd->forwardmove - m_forward * my);
	}
}

static void CL_JoystickMove(usercmd_t *cmd, float speed)
{
	cl.viewAngles[YAW] -= speed * Cvar_VariableValue("cl_yawspeed") * (float)cl.joystickAxis[2] / 32768.0f;
	// The cvars can hold anything: the axis' share saturates, and the sum is
	// taken wide before it is clamped.
	const int side = Q_SaturateToInt((float)cl.joystickAxis[0] * 256 * Cvar_VariableValue("m_side") / 32768.0f);
	cmd->rightmove = CL_ClampChar((float)((long long)cmd->rightmove + side));
	cl.viewAngles[PITCH] -= speed * Cvar_VariableValue("cl_pitchspeed") * (float)cl.joystickAxis[3] / 32768.0f;
	const int forward = Q_SaturateToInt((float)cl.joystickAxis[1] * 256 * Cvar_VariableValue("m_forward") / 32768.0f);
	cmd->forwardmove = CL_ClampChar((float)((long long)cmd->forwardmove - forward));
}

// Degrees to the 16-bit angle of a user command.
static int16_t CL_AngleToShort(float angle)
{
	const double units = angle * 182.04445;
	if (!(units > -9e18 && units < 9e18)) {
		return 0;
	}
	return (int16_t)(uint16_t)((long long)units & 0xffff);
}

static usercmd_t CL_CreateCmd(void)
{
	const float oldAngles[3] = {cl.viewAngles[0], cl.viewAngles[1], cl.viewAngles[2]};
	const float speed = CL_AngleSpeed();
	CL_AdjustAngles(speed);

	usercmd_t cmd;
	memset(&cmd, 0, sizeof(cmd));
	cmd.buttons = (byte)CL_ButtonBits();
	CL_KeyMove(&cmd);
	CL_MouseMove(&cmd);
	CL_JoystickMove(&cmd, speed);

	if (cl.viewAngles[PITCH] - oldAngles[PITCH] > 90) {
		cl.viewAngles[PITCH] = oldAngles[PITCH] + 90;
	} else if (oldAngles[PITCH] - cl.viewAngles[PITCH] > 90) {
		cl.viewAngles[PITCH] = oldAngles[PITCH] - 90;
	}

	cmd.serverTime = cl.serverTime;
	for (int i = 0; i < 3; i++) {
		cmd.angles[i] = CL_AngleToShort(cl.viewAngles[i]);
	}

	if (cl_debugMove->integer == 1) {
		SCR_DebugGraph(fabsf(cl.viewAngles[YAW] - oldAngles[YAW]), 0);
	} else if (cl_debugMove->integer == 2) {
		SCR_DebugGraph(fabsf(cl.viewAngles[PITCH] - oldAngles[PITCH]), 0);
	}
	return cmd;
}

void CL_CreateNewCommands(void)
{
	if (cls.state < CA_PRIMED) {
		return;
	}
	frame_msec = (unsigned)com_frameTime - (unsigned)old_com_frameTime;
	if (frame_msec > MAX_FRAME_MSEC) {
		frame_msec = MAX_FRAME_MSEC;
	}
	// Two commands in one millisecond: the rates below divide by it.
	if (frame_msec == 0) {
		frame_msec = 1;
	}
	old_com_frameTime = com_frameTime;

	cl.cmdNumber++;
	cl.cmds[cl.cmdNumber & CMD_MASK] = CL_CreateCmd();
}
