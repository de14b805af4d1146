// The screen: one frame per stereo side through the UI's widget tree, the
// world part of the game view, the debug graph, the low-frame-rate warning,
// and the 3D view widget with its fades, letterbox, frame-rate text and
// prints.
#include "client/cl_scrn.h"

#include <cmath>

#include "client/cg_public.h"
#include "client/cl_invwidgets.h"
#include "client/cl_ref.h"
#include "client/client.h"
#include "common/common.h"
#include "common/cvar.h"
#include "sound/snd_public.h"
#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/uwinman.h"

// Draws the client's frame. SCR_UpdateScreen first lets CL_StartHunkUsers start what is due, then
// runs UpdateStereoSide once for mono or twice for stereo, and ends the frame. Each side begins a
// renderer frame and updates the UI, whose widget tree includes View3D; its Draw calls
// SCR_DrawScreenField for the world and then lays the 2D layers over it. SCR_Init has to run
// before the first frame, since the graph cvars are read without a null check. Connection state,
// screen size and the player snapshot come from the shared cls and cl.
int scr_stereoSide;
static bool scr_initialized;

static cvar_t *cl_timegraph;
static cvar_t *cl_debuggraph;
static cvar_t *cl_graphheight;
static cvar_t *cl_graphscale;
static cvar_t *cl_graphshift;

#define GRAPH_SAMPLES 1024

struct graphSample_t {
	float value;
	int color;
};

static graphSample_t scr_graph[GRAPH_SAMPLES];
// Counts the samples ever added, not those held; masking it gives the next slot to write.
static unsigned scr_graphCount;

static bool scr_lowFpsActive;
static int scr_lowFpsNextTime;

// Frame rates of the warning: it starts below the lower one and ends above
// the upper one, so a rate near the edge does not toggle it every frame.
#define LOWFPS_END 19.8f
#define LOWFPS_START 18.0f
// Milliseconds on the cls.realTime clock: the first is a point in time, the second a gap between
// two sounds.
#define LOWFPS_FIRST_TIME 10000
#define LOWFPS_REPEAT 4000

void SCR_Init(void)
{
	cl_timegraph = Cvar_Get("timegraph", "0", CVAR_CHEAT);
	cl_debuggraph = Cvar_Get("debuggraph", "0", CVAR_CHEAT);
	cl_graphheight = Cvar_Get("graphheight", "32", CVAR_CHEAT);
	cl_graphscale = Cvar_Get("graphscale", "1", CVAR_CHEAT);
	cl_graphshift = Cvar_Get("graphshift", "0", CVAR_CHEAT);
	scr_graphCount = 0;
	scr_lowFpsActive = false;
	scr_lowFpsNextTime = 0;
	scr_initialized = true;
}

//
// Debug graph
//

void SCR_DebugGraph(float value, int color)
{
	// The mask works as a modulo only while GRAPH_SAMPLES is a power of two. Sample 1024 lands in
	// slot 0 again, over the oldest.
	scr_graph[scr_graphCount & (GRAPH_SAMPLES - 1)] = {value, color};
	scr_graphCount++;
}

// The bar of one sample: its value wrapped into 0..height-1. fmod keeps
// huge, negative and non-finite values away from an int conversion.
static int SCR_GraphBar(float value, int height)
{
	// With scale 1, shift 0 and height 32, a value of 40 gives a bar of 8, and -3 becomes 29 once
	// the height is added.
	double v = (double)value * cl_graphscale->value + cl_graphshift->value;
	if (!std::isfinite(v)) {
		return 0;
	}
	v = std::fmod(v, (double)height);
	if (v < 0) {
		v += height;
	}
	// A tiny negative remainder plus the height can round up to the height itself; the modulo
	// turns that into 0.
	return (int)v % height;
}

void SCR_DrawDebugGraph(void)
{
	const int w = cls.glconfig.vidWidth;
	const int h = cls.glconfig.vidHeight;
	// A height of 0 or less would divide by zero: the cvar is the user's.
	const int height = cl_graphheight->integer > 0 ? cl_graphheight->integer : 1;
	const float black[4] = {0, 0, 0, 1};
	re.SetColor(black);
	re.DrawBox(0, (float)(h - height), (float)w, (float)height);
	re.SetColor(nullptr);
	for (int a = 0; a < w; a++) {
		// Column 0 is the newest sample and is drawn at the right edge, older ones to its left.
		// After 5 samples it reads slot 4. A screen wider than 1024 pixels repeats samples, and
		// unwritten slots are zero.
		const graphSample_t &sample = scr_graph[(scr_graphCount - 1 - (unsigned)a) & (GRAPH_SAMPLES - 1)];
		const int bar = SCR_GraphBar(sample.value, height);
		re.DrawBox((float)(w - 1 - a), (float)(h - bar), 1, (float)bar);
	}
}

//
// The frame
//

void SCR_DrawScreenField(void)
{
	const int w = cls.glconfig.vidWidth;
	const int h = cls.glconfig.vidHeight;
	// Cross-multiplied test for a screen wider than 4:3, without division. 1280 x 720 gives 614400
	// > 460800 and is blacked out first; 1024 x 768 gives equal products and is not.
	if (cls.state != CA_ACTIVE && w * 480 > h * 640) {
		const float black[4] = {0, 0, 0, 1};
		re.SetColor(black);
		re.DrawBox(0, 0, (float)w, (float)h);
		re.SetColor(nullptr);
	}
	switch (cls.state) {
	case CA_UNINITIALIZED:
		Com_Error(ERR_FATAL, "SCR_DrawScreenField: cls.state == CA_UNINITIALIZED");
		break;
	case CA_CONNECTING:
	case CA_CHALLENGING:
	case CA_CONNECTED:
		UI_DrawConnect();
		break;
	case CA_LOADING:
	case CA_PRIMED:
		// The module may not be there yet while loading. The connection text goes on last so that
		// it lies over the module's picture.
		if (cge) {
			cge->DrawFrame(cl.serverTime, scr_stereoSide, clc.demoPlaying);
		}
		UI_DrawConnect();
		break;
	case CA_ACTIVE:
		if (cge) {
			cge->DrawFrame(cl.serverTime, scr_stereoSide, clc.demoPlaying);
		}
		break;
	default:
		break;
	}
}

void UpdateStereoSide(int side)
{
	// Set before the UI runs, because SCR_DrawScreenField passes it to the client-game module from
	// inside that update.
	scr_stereoSide = side;
	re.BeginFrame(side);
	UI_Update();
}

static void SCR_CheckLowFrameRate(void)
{
	if (Cvar_VariableIntegerValue("fps") != 1 || cls.state != CA_ACTIVE) {
		return;
	}
	// Between 18.0 and 19.8 neither test changes the state: at 19 frames a second a running
	// warning goes on and a silent one stays silent.
	if (currentfps > LOWFPS_END) {
		scr_lowFpsActive = false;
		return;
	}
	if (!scr_lowFpsActive && currentfps < LOWFPS_START) {
		scr_lowFpsActive = true;
		scr_lowFpsNextTime = LOWFPS_FIRST_TIME;
	}
	if (scr_lowFpsActive && cls.realTime > scr_lowFpsNextTime) {
		S_StartLocalSound("sound/misc/lowframerate.wav");
		scr_lowFpsNextTime = cls.realTime + LOWFPS_REPEAT;
	}
}

// A nested update (the loading screen redrawn while registration runs
// inside an update) draws normally; one more level is a loop.
#define SCR_MAX_DEPTH 2

void SCR_UpdateScreen(void)
{
	static int depth;

	// re.BeginFrame is null between CL_ShutdownRef and the next CL_InitRef, so nothing is drawn
	// then.
	if (!scr_initialized || !re.BeginFrame) {
		return;
	}
	if (depth + 1 > SCR_MAX_DEPTH) {
		Com_Error(ERR_FATAL, "SCR_UpdateScreen: recursively called");
	}
	// Lowers the count on every way out, also when an error is thrown through this frame;
	// otherwise later frames would look nested.
	struct DepthGuard {
		DepthGuard() { depth++; }
		~DepthGuard() { depth--; }
	} guard;

	// Must precede the stereo test, since registration is what fills cls.glconfig.
	CL_StartHunkUsers();
	if (cls.glconfig.stereoEnabled) {
		UpdateStereoSide(1);
		UpdateStereoSide(2);
	} else {
		UpdateStereoSide(0);
	}
	if (com_speeds && com_speeds->integer) {
		re.EndFrame(&time_frontend, &time_backend);
	} else {
		re.EndFrame(nullptr, nullptr);
	}
	SCR_CheckLowFrameRate();
}

//
// The 3D view widget
//

ResponseDef<mClass> View3D::Responses[] = {
	{&W_Activated, MResponse(&View3D::OnActivate)},
	{&W_Deactivated, MResponse(&View3D::OnDeactivate)},
	{&W_LeftMouseDown, MResponse(&View3D::Pressed)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(View3D, "View3D", "UIWidget", nullptr)

#define PRINT_LIFE 4000.0f
#define PRINT_FADE 750.0f

View3D::View3D()
{
	setTitle("");
	setBackgroundColor(UClear, true);
	setBorderStyle(BORDERSTYLE_NONE);
	AllowActivate(true);
}

void View3D::FrameInitialized()
{
	// The widget listens to its own signals; without these connections the activation handlers in
	// Responses would not be called.
	Connect(this, W_Activated, W_Activated);
	Connect(this, W_Deactivated, W_Deactivated);
}

void View3D::OnActivate(mEvent *)
{
	UI_CloseInventory();
	// Keys go to the game while the view is active; OnDeactivate sets the bit again.
	cls.keyOwners &= ~KEYOWNER_UI;
	if (!parent) {
		return;
	}
	for (UIWidget *w = parent->getFirstChild(); w; w = parent->getNextChild(w)) {
		if (w != this && w->getAlwaysOnBottom()) {
			w->BringToFront();
		}
	}
}

void View3D::OnDeactivate(mEvent *)
{
	cls.keyOwners |= KEYOWNER_UI;
}

void View3D::Pressed(mEvent *ev)
{
	IN_MouseOff();
	OnActivate(ev);
}

void View3D::UpdateCenterPrint(const char *text, float alpha)
{
	printText = text;
	printAlpha = alpha;
	printTime = PRINT_LIFE;
	locationPrint = 0;
	// A leading '@' marks the rest of the text as a shader name, so the print becomes a picture
	// instead of words.
	printMaterial = text[0] == '@' ? uWinMan.RegisterShader(str(text + 1)) : nullptr;
}

void View3D::UpdateLocationPrint(int x, int y, const char *text, float alpha)
{
	printText = text;
	printAlpha = alpha;
	printTime = PRINT_LIFE;
	locationPrint = 1;
	locationX = x;
	locationY = y;
	printMaterial = nullptr;
}

void View3D::DrawFades()
{
	const playerState_t &ps = cl.snap.ps;
	if (ps.blend[3] <= 0) {
		return;
	}
	re.SetColor(ps.blend);
	if (ps.stats[15]) {
		re.AddBox(0, 0, frame.width, frame.height);
	} else {
		re.DrawBox(0, 0, frame.width, frame.height);
	}
}

void View3D::DrawLetterbox()
{
	// The stat is a fraction of 32767: 8192 is about a quarter, which on a 600-high view gives a
	// top bar of 150 and a bottom one from 450 down.
	const float fraction = cl.snap.ps.stats[16] / 32767.0f;
	if (fraction <= 0) {
		// UI_UpdateHud and UI_DrawSaveShot read this flag to leave the HUD out, so it has to be
		// cleared when the bars go.
		letterboxActive = 0;
		return;
	}
	letterboxActive = 1;
	const float black[4] = {0, 0, 0, 1};
	re.SetColor(black);
	re.DrawBox(0, 0, frame.width, frame.height * fraction);
	re.DrawBox(0, frame.height - frame.height * fraction, frame.width, frame.height);
}

// The view's own font, or the library's default while the view has none.
static UIFont *View3D_Font(UIFont *own)
{
	return own ? own : ui.font;
}

void View3D::DrawFPS()
{
	UIFont *f = View3D_Font(font);
	if (!f) {
		return;
	}
	const float fh = (float)f->getHeight();
	char line[128];
	// Lines are placed upwards from here, one font height apart, so the frame rate ends up on top.
	float y = frame.height - fh * 2;

	Com_sprintf(line, sizeof(line), "t%5d v%5d Mtex%5.2f", cls.perfCounters[0], cls.perfCounters[1],
	            cls.perfCounters[2] * 0.000001f);
	f->setColor(UWhite);
	f->Print(fh, y, line, -1);
	y -= fh;
	Com_sprintf(line, sizeof(line), "wt%5d wv%5d cl%d", cls.perfCounters[3], cls.perfCounters[4],
	            cls.perfCounters[5]);
	f->Print(fh, y, line, -1);
	y -= fh;
	if (currentfps > 23.94f) {
		f->setColor(UWhite);
	} else if (currentfps > 18.0f) {
		f->setColor(UYellow);
	} else {
		f->setColor(URed);
	}
	Com_sprintf(line, sizeof(line), "FPS %4.1f", currentfps);
	f->Print(fh, y, line, -1);
	f->setColor(UBlack);
}

float View3D::PrintIntensity() const
{
	// printTime counts down from 4000. With printAlpha 1 the print fades in from 0 to 1 until 3250
	// remain, holds, then fades out over the last 750; at 375 the result is 0.5.
	float a;
	if (printTime > PRINT_LIFE - PRINT_FADE) {
		a = 1 - printAlpha * (printTime - (PRINT_LIFE - PRINT_FADE)) / PRINT_FADE;
	} else if (printTime >= PRINT_FADE) {
		a = 1;
	} else {
		a = printTime * printAlpha / PRINT_FADE;
	}
	// Written as a negation so that a NaN also gives 0.
	if (!(a > 0)) {
		return 0;
	}
	return a > 1 ? 1 : a;
}

// The text in black one pixel right and down, then in white over it.
static void View3D_PrintShadowed(UIFont *f, const UIRect2D &rect, UIFont::horzjustify_t h,
                                 UIFont::vertjustify_t v, const char *text, float a)
{
	f->setColor(UColor(0, 0, 0, a));
	f->PrintJustified(UIRect2D(rect.x + 1, rect.y + 1, rect.width, rect.height), h, v, text);
	f->setColor(UColor(1, 1, 1, a));
	f->PrintJustified(rect, h, v, text);
	f->setColor(UBlack);
}

void View3D::DrawPrint()
{
	if (printTime <= 0) {
		return;
	}
	const float a = PrintIntensity();
	UIFont *f = View3D_Font(font);
	if (locationPrint) {
		if (f) {
			const float fh = (float)f->getHeight();
			// The server's position can be anything an int holds.
			const int dx = locationX == -1 ? 0 : Q_SaturateToInt(frame.width * locationX / 640);
			// locationY counts up from the bottom of the 480 grid. With a font 16 high, position
			// 100 on a 960-high view gives 960 * 364 / 480 = 728 pixels from the top.
			const int dy = locationY == -1 ? 0 : Q_SaturateToInt(frame.height * (480 - fh - locationY) / 480);
			const UIRect2D client = getClientFrame();
			View3D_PrintShadowed(f, UIRect2D(client.x + dx, client.y + dy, client.width, client.height),
			                     locationX == -1 ? UIFont::HJ_CENTER : UIFont::HJ_LEFT,
			                     locationY == -1 ? UIFont::VJ_CENTER : UIFont::VJ_TOP, printText.c_str(), a);
		}
	} else if (printMaterial) {
		const refHandle_t handle = printMaterial->handle;
		// A picture without a handle draws nothing, but its time still runs out below.
		if (handle) {
			const float color[4] = {a, a, a, a};
			const float pw = (float)re.GetShaderWidth(handle);
			const float ph = (float)re.GetShaderHeight(handle);
			re.SetColor(color);
			re.StretchPic((frame.width - pw) * 0.5f, (frame.height - ph) * 0.5f, pw, ph, 0, 0, 1, 1, handle);
		}
	} else if (f) {
		View3D_PrintShadowed(f, getClientFrame(), UIFont::HJ_CENTER, UIFont::VJ_CENTER, printText.c_str(), a);
	}
	// Time is taken off only when the print is drawn, so a hidden view or a save shot holds it
	// back.
	printTime -= (float)cls.frameTime;
	if (printTime <= 0) {
		printTime = 0;
		locationPrint = 0;
	}
}

void View3D::Draw()
{
	if (cls.state != CA_DISCONNECTED) {
		SCR_DrawScreenField();
	}
	set2D();
	re.SavePerformanceCounters();
	// A save shot leaves out fades, frame-rate text, graph, the module's 2D layer and prints. The
	// letterbox still runs, as UI_DrawSaveShot checks its flag right after displaying the view.
	if (!cls.inSaveShot) {
		DrawFades();
	}
	DrawLetterbox();
	if (Cvar_VariableIntegerValue("fps") && !cls.inSaveShot) {
		DrawFPS();
	}
	if (cl_debuggraph->integer || cl_timegraph->integer) {
		if (cls.inSaveShot) {
			return;
		}
		SCR_DrawDebugGraph();
	}
	if (cls.inSaveShot) {
		return;
	}
	if (cge) {
		cge->Draw2D();
	}
	DrawPrint();
}
