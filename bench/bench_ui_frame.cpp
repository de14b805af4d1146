// Cost of one widget-library frame as the client runs it: the window
// manager's mouse dispatch (ServiceEvents) and drawing (UpdateViews) over a
// menu of 64 widgets, half of them labels, with the pointer moving across
// it and the cursor drawn. The renderer entries only record their calls
// into a buffer that each frame reuses, so the time is the library's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "common/cmd.h"
#include "common/cvar.h"
#include "framework/listener.h"
#include "ui/ui_main.h"
#include "ui/ulabel.h"
#include "ui/uwidgetcontainer.h"
#include "ui/uwinman.h"

namespace {

constexpr int kWidgets = 64;

struct Call {
	int entry;
	float values[4];
};
std::vector<Call> calls;
fontheader_t font;

void Record(int entry, float a = 0, float b = 0, float c = 0, float d = 0)
{
	calls.push_back(Call{entry, {a, b, c, d}});
}

refHandle_t RegisterShader(const char *)
{
	Record(0);
	return 1;
}
void Set2DWindow(int x, int y, int w, int h, float, float, float, float, float, float)
{
	Record(2, (float)x, (float)y, (float)w, (float)h);
}
void SetColor(const float rgba[4])
{
	Record(3, rgba[0], rgba[1], rgba[2], rgba[3]);
}
void Scissor(int x, int y, int w, int h)
{
	Record(4, (float)x, (float)y, (float)w, (float)h);
}
void StretchPic(float x, float y, float w, float h, float, float, float, float, refHandle_t)
{
	Record(5, x, y, w, h);
}
void TilePic(float x, float y, float w, float h, refHandle_t)
{
	Record(6, x, y, w, h);
}
fontheader_t *LoadFont(const char *)
{
	return &font;
}
void DrawString(fontheader_t *, const char *, float x, float y, int maxLen)
{
	Record(8, x, y, (float)maxLen);
}
void DrawBox(float x, float y, float w, float h)
{
	Record(9, x, y, w, h);
}
const char *CvarGetForUI(const char *name, const char *def)
{
	const cvar_t *var = Cvar_FindVar(name);
	return !var ? def : var->latchedString ? var->latchedString : var->string;
}
void WantsKeyboard() {}
void Print(const char *, ...) {}

void FillImports()
{
	uii.RegisterShaderNoMip = RegisterShader;
	uii.RefreshShaderNoMip = RegisterShader;
	uii.Set2DWindow = Set2DWindow;
	uii.SetColor = SetColor;
	uii.Scissor = Scissor;
	uii.StretchPic = StretchPic;
	uii.TilePic = TilePic;
	uii.LoadFont = LoadFont;
	uii.DrawString = DrawString;
	uii.DrawBox = DrawBox;
	uii.CvarGetForUI = CvarGetForUI;
	uii.Cvar_FindVar = Cvar_FindVar;
	uii.UI_WantsKeyboard = WantsKeyboard;
	uii.Printf = Print;
	uii.DPrintf = Print;
}

// Every glyph 7 pixels wide, lines 14 high.
void MakeFont()
{
	memset(&font, 0, sizeof(font));
	for (int c = 0; c < 256; c++) {
		font.indirections[c] = c < 32 ? -1 : c;
		font.locations[c][2] = 7.0f / 256;
		font.locations[c][3] = 14.0f / 256;
	}
	strcpy(font.name, "verdana-12");
	font.height = 14;
	font.aspect = 1;
}

// An 8 x 8 grid of 64 x 40 cells in a centred container: labels with a
// text, and bordered widgets, by turns; every fourth label shows a cvar
// through two value pairs.
void BuildMenu()
{
	UIWidgetContainer *menu = new UIWidgetContainer;
	menu->InitFrame(nullptr, 0, 0, 8 * 64, 8 * 40, BORDERSTYLE_NONE, "verdana-12");
	menu->AlignPosition();
	for (int i = 0; i < kWidgets; i++) {
		const float x = (float)(i % 8) * 64;
		const float y = (float)(i / 8) * 40;
		UIWidget *w;
		if (i % 2) {
			w = new UIWidget;
			w->InitFrame(menu, x, y, 60, 36, BORDERSTYLE_3D, "verdana-12");
		} else {
			UILabel *label = new UILabel;
			label->InitFrame(menu, x, y, 60, 36, BORDERSTYLE_NONE, "verdana-12");
			label->setTitle("Label text");
			if (i % 8 == 0) {
				label->LinkCvar("bench_ui_value");
				label->linkStrings.AddObject(new linkstring("0", "Off"));
				label->linkStrings.AddObject(new linkstring("1", "On"));
			}
			w = label;
		}
		w->AllowActivate(true);
		w->orderNum = i + 1;
	}
}

void Setup()
{
	static bool done;
	if (done) {
		return;
	}
	done = true;
	Cmd_Init();
	Cvar_Init();
	Cvar_Get("bench_ui_value", "1", 0);
	L_InitEvents();
	MakeFont();
	FillImports();
	UI_InitExports();
	uid.vidWidth = 640;
	uid.vidHeight = 480;
	uid.guiMouse = 1;
	uie.Init();
	BuildMenu();
	calls.reserve(4096);
}

// The pointer sweeps the menu one cell a frame, pressing the left button
// every eighth frame, so that enter, exit, motion, presses and the focus
// all take their turn.
void BM_UIFrame(benchmark::State &state)
{
	Setup();
	int frame = 0;
	size_t drawn = 0;
	for (auto _ : state) {
		const int cell = frame % kWidgets;
		uid.time = frame * 16;
		uid.mouseX = 64 + (cell % 8) * 64 + 30;
		uid.mouseY = 80 + (cell / 8) * 40 + 18;
		uid.mouseButtons = frame % 8 == 0 ? UI_MOUSE_LEFT : 0;
		calls.clear();
		uWinMan.ServiceEvents();
		uWinMan.UpdateViews();
		drawn = calls.size();
		frame++;
	}
	state.counters["renderer_calls"] = (double)drawn;
}
BENCHMARK(BM_UIFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
