// Every print reaches the console window: lines added to a full 300-item
// scroll-back that wraps at 640 pixels (glyphs 7 pixels wide, so a 120-
// character line takes two display lines). items_per_second is lines per
// second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "common/cmd.h"
#include "common/cvar.h"
#include "framework/listener.h"
#include "ui/uconsole.h"
#include "ui/ui_main.h"

namespace {

fontheader_t font;

fontheader_t *LoadFont(const char *)
{
	return &font;
}
void Print(const char *, ...) {}

UIConsole *Setup()
{
	static UIConsole *console;
	if (console) {
		return console;
	}
	Cmd_Init();
	Cvar_Init();
	L_InitEvents();
	memset(&font, 0, sizeof(font));
	for (int c = 0; c < 256; c++) {
		font.indirections[c] = c < 32 ? -1 : c;
		font.locations[c][2] = 7.0f / 256;
	}
	strcpy(font.name, "verdana-14");
	font.height = 14;
	font.aspect = 1;
	uii.LoadFont = LoadFont;
	uii.Printf = Print;
	uii.DPrintf = Print;
	console = new UIConsole;
	console->InitFrame(nullptr, 0, 0, 640 + 16, 480, BORDERSTYLE_NONE, "verdana-14");
	for (int i = 0; i < 300; i++) {
		console->AddText("filling the scroll-back\n");
	}
	return console;
}

void BM_ConsoleAddText(benchmark::State &state)
{
	UIConsole *console = Setup();
	std::string line;
	while (line.size() < 120) {
		line += "word ";
	}
	line += "\n";
	for (auto _ : state) {
		console->AddText(line.c_str());
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConsoleAddText);

}  // namespace
