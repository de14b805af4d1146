/*
 * Lets the UI tests run the menu code with no client or renderer: the import table is filled with
 * functions that log each renderer call as one line of text and answer from tables held by the
 * test's UIHost, while files, cvars, aliases and printing go to the engine itself. Those functions
 * are static and get no context, so they reach the test's state through the one `host` pointer,
 * and only one UIHost may live at a time. The probe classes log the events they receive in
 * `heard`. A test builds a host, drives it with SetTime, Frame or UIFrame, then compares the logs.
 */
#include "tests/ui/support_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "client/cl_ui.h"
#include "client/client.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "tests/support/print_capture.h"
#include "tests/support/temp_dir.h"
#include "ui/ui_main.h"
#include "ui/umenu.h"
#include "ui/uwinman.h"
#include "unix/unix_shared.h"
#include "world/alias.h"

mEvent EV_UITest_Ping("uitest_ping", EVFLAG_DEFAULT, nullptr, nullptr, "A signal of the UI tests.");
mEvent EV_UITest_Other("uitest_other", EVFLAG_DEFAULT, nullptr, nullptr, "A second signal of the UI tests.");
mEvent EV_UITest_Pong("uitest_pong", EVFLAG_DEFAULT, nullptr, nullptr, "A response of the UI tests.");

// Every event goes to the one handler, which tells them apart by the event's own name. The null
// pair ends the table.
ResponseDef<mClass> UIProbe::Responses[] = {
	{&EV_UITest_Ping, MResponse(&UIProbe::Heard)},
	{&EV_UITest_Other, MResponse(&UIProbe::Heard)},
	{&EV_UITest_Pong, MResponse(&UIProbe::Heard)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIProbe, "UIProbe", "Listener", nullptr)

ResponseDef<mClass> UIProbeWidget::Responses[] = {
	{&W_MouseExited, MResponse(&UIProbeWidget::Heard)},
	{&W_MouseEntered, MResponse(&UIProbeWidget::Heard)},
	{&W_LeftMouseDragged, MResponse(&UIProbeWidget::Heard)},
	{&W_RightMouseDragged, MResponse(&UIProbeWidget::Heard)},
	{&W_CenterMouseDragged, MResponse(&UIProbeWidget::Heard)},
	{&W_MouseMoved, MResponse(&UIProbeWidget::Heard)},
	{&W_LeftMouseDown, MResponse(&UIProbeWidget::Heard)},
	{&W_LeftMouseUp, MResponse(&UIProbeWidget::Heard)},
	{&W_RightMouseDown, MResponse(&UIProbeWidget::Heard)},
	{&W_RightMouseUp, MResponse(&UIProbeWidget::Heard)},
	{&W_CenterMouseDown, MResponse(&UIProbeWidget::Heard)},
	{&W_CenterMouseUp, MResponse(&UIProbeWidget::Heard)},
	{&W_AnyMouseDown, MResponse(&UIProbeWidget::Heard)},
	{&W_AnyMouseUp, MResponse(&UIProbeWidget::Heard)},
	{&EV_UITest_Ping, MResponse(&UIProbeWidget::Heard)},
	{&EV_UITest_Other, MResponse(&UIProbeWidget::Heard)},
	{&EV_UITest_Pong, MResponse(&UIProbeWidget::Heard)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIProbeWidget, "UIProbeWidget", "UIWidget", nullptr)

namespace uitest {
std::vector<std::string> heard;
std::vector<std::string> handled;

// Null arguments are spelled out rather than dropped: ("ok", nullptr) leaves "ok null", and
// (nullptr, w) leaves "null widget".
void RecordHandler(const char *text, void *widget)
{
	handled.push_back(std::string(text ? text : "null") + (widget ? " widget" : " null"));
}
}  // namespace uitest

// Event arguments count from 1, so the loop runs up to and including NumArgs. A ping with the
// arguments 3 and 4 sent to a probe named "a" is logged as "a uitest_ping 3 4".
static void LogHeard(const std::string &name, mEvent *ev)
{
	std::string line = name + " " + ev->getName();
	for (int i = 1; i <= ev->NumArgs(); i++) {
		line += std::string(" ") + ev->GetString(i);
	}
	uitest::heard.push_back(line);
}

namespace uitest {
// Set first in the constructor and cleared last in the destructor. The table's entries use it
// unchecked, so they may be called only while a host lives.
static UIHost *host;

// %g drops trailing zeros, so whole coordinates read as integers: a full frame gives "0 0 640
// 480", a half pixel "12.5". Six significant digits are kept.
std::string Rect(const UIRect2D &r)
{
	char text[96];
	snprintf(text, sizeof(text), "%g %g %g %g", r.x, r.y, r.width, r.height);
	return text;
}

// Arguments go in as text tokens in the order given. The event is allocated here and passed on to
// ProcessEvent; this function keeps no hold on it.
void Send(mListener *w, const char *name, std::initializer_list<const char *> args)
{
	mEvent *ev = new mEvent(name);
	for (const char *arg : args) {
		ev->AddToken(arg);
	}
	w->ProcessEvent(ev);
}
}  // namespace uitest

// Into the draw log, so that it stands among the renderer calls around it.
void UIProbeWidget::Draw()
{
	if (uitest::host) {
		uitest::host->draws.push_back(std::string("Draw ") + name.c_str());
	}
}

// Logged with the events rather than the draws, so a test can check its place among them.
void UIProbeWidget::FrameInitialized()
{
	uitest::heard.push_back(std::string(name.c_str()) + " FrameInitialized");
}

void UIProbeWidget::Heard(mEvent *ev)
{
	LogHeard(name.c_str(), ev);
}

// The log line and lastSource are in place before the callback runs, so the callback can read
// both, and whatever it sets off is logged after this event.
void UIProbe::Heard(mEvent *ev)
{
	LogHeard(name, ev);
	lastSource = ev->GetSourceObject();
	if (onHeard) {
		onHeard(ev);
	}
}

namespace uitest {

// Each number brings its own leading space, so the result is appended straight to an entry's name:
// "Scissor" and {0, 0, 640, 480} give "Scissor 0 0 640 480".
static std::string Numbers(std::initializer_list<double> values)
{
	std::string text;
	char buf[32];
	for (double v : values) {
		snprintf(buf, sizeof(buf), " %g", v);
		text += buf;
	}
	return text;
}

// The entries of the recording table. Renderer entries log and answer from
// the host's tables; the others call the engine or stand in for the client.
struct HostEntries {
	static void Log(const std::string &line) { host->draws.push_back(line); }

	// Gives a name the same handle each time until RestartRenderer. Null and the names in
	// missingShaders get 0 and are not entered in the table.
	static refHandle_t Register(const char *name)
	{
		if (!name || host->missingShaders.count(name)) {
			return 0;
		}
		auto found = host->shaders.find(name);
		if (found != host->shaders.end()) {
			return found->second;
		}
		return host->shaders[name] = host->nextShader++;
	}
	static refHandle_t RegisterShaderNoMip(const char *name)
	{
		Log(std::string("RegisterShaderNoMip ") + (name ? name : "null"));
		return Register(name);
	}
	static refHandle_t RefreshShaderNoMip(const char *name)
	{
		Log(std::string("RefreshShaderNoMip ") + (name ? name : "null"));
		return Register(name);
	}
	static void Set2DWindow(int x, int y, int w, int h, float left, float right, float bottom, float top, float znear,
	                        float zfar)
	{
		// The integers are cast because a braced list refuses the narrowing from int to double;
		// float widens without a cast.
		Log("Set2DWindow" + Numbers({(double)x, (double)y, (double)w, (double)h, left, right, bottom, top, znear, zfar}));
	}
	static void SetColor(const float rgba[4])
	{
		Log(rgba ? "SetColor" + Numbers({rgba[0], rgba[1], rgba[2], rgba[3]}) : "SetColor null");
	}
	static void Scissor(int x, int y, int w, int h)
	{
		Log("Scissor" + Numbers({(double)x, (double)y, (double)w, (double)h}));
	}
	static void StretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2, refHandle_t shader)
	{
		Log("StretchPic" + Numbers({x, y, w, h, s1, t1, s2, t2, (double)shader}));
	}
	static void TilePic(float x, float y, float w, float h, refHandle_t shader)
	{
		Log("TilePic" + Numbers({x, y, w, h, (double)shader}));
	}
	// The font stays owned by the host's map: the pointer dies when RemoveFont drops the name or
	// AddFont replaces it. A null name must skip the lookup, since no std::string can be made from
	// it.
	static fontheader_t *LoadFont(const char *name)
	{
		Log(std::string("LoadFont ") + (name ? name : "null"));
		auto found = name ? host->fonts.find(name) : host->fonts.end();
		return found == host->fonts.end() ? nullptr : found->second.get();
	}
	static void DrawString(fontheader_t *font, const char *text, float x, float y, int maxLen)
	{
		Log(std::string("DrawString ") + (font ? font->name : "null") + " \"" + (text ? text : "null") + "\"" +
		    Numbers({x, y, (double)maxLen}));
	}
	static void DrawBox(float x, float y, float w, float h) { Log("DrawBox" + Numbers({x, y, w, h})); }
	// The table maps names to handles, so the handle is searched for by walking it. A shader whose
	// size no test has set measures 0 by 0.
	static int ShaderSize(refHandle_t shader, bool height)
	{
		for (const auto &[name, handle] : host->shaders) {
			auto size = host->shaderSizes.find(name);
			if (handle == shader && size != host->shaderSizes.end()) {
				return height ? size->second.second : size->second.first;
			}
		}
		return 0;
	}
	static int GetShaderWidth(refHandle_t shader)
	{
		Log("GetShaderWidth" + Numbers({(double)shader}));
		return ShaderSize(shader, false);
	}
	static int GetShaderHeight(refHandle_t shader)
	{
		Log("GetShaderHeight" + Numbers({(double)shader}));
		return ShaderSize(shader, true);
	}

	// No dialog opens and no answer is sent. The request is only noted, by path and event name,
	// and the target kept so that the test can play the user's choice itself.
	static void PickFile(const char *path, mListener *target, mEvent &event)
	{
		host->picks.push_back(std::string(path ? path : "null") + " " + event.getName());
		host->pickTarget = target;
	}
	// As the client lists them: every file of the game file system with
	// that extension, from its root.
	static void ListFilesForUI(const char *extension)
	{
		int count = 0;
		char **names = FS_ListFiles("", extension, &count);
		for (int i = 0; i < count; i++) {
			uie.AddFileToList(names[i]);
		}
		FS_FreeFileList(names);
	}
	// The same handle for every sound, a null name included: tests tell sounds apart by the log.
	static sfxHandle_t S_RegisterSound(const char *name)
	{
		host->sounds.push_back(std::string("register ") + (name ? name : "null"));
		return 1;
	}
	static void S_StartLocalSound(const char *name)
	{
		host->sounds.push_back(std::string("play ") + (name ? name : "null"));
	}
	static void AliasAdd(const char *alias, const char *realPath, const char *parameters)
	{
		Alias_Add(alias, realPath, parameters);
	}
	// A latched value, one still waiting to take effect, wins over the current one: with string
	// "1" and latchedString "2" the answer is "2". The default is returned only when the cvar does
	// not exist.
	static const char *CvarGetForUI(const char *name, const char *def)
	{
		const cvar_t *var = Cvar_FindVar(name);
		if (!var) {
			return def;
		}
		return var->latchedString ? var->latchedString : var->string;
	}
	static void UI_Cvar_Set(const char *name, const char *value) { Cvar_Set2(name, value, qfalse); }
	// Logged for the test and also queued in the engine's buffer. The leading :: in the call is
	// needed: the bare name would mean this function, which would then call itself without end.
	static void Cbuf_AddText(const char *text)
	{
		host->commands.push_back(text ? text : "null");
		::Cbuf_AddText(text);
	}
	static bool IsKeyDown(int key) { return host->heldKeys.count(key) != 0; }
	static void UI_WantsKeyboard() { host->keyboardRequests++; }
	static const char *TranslateWidgetName(const char *word)
	{
		auto found = word ? host->widgetNames.find(word) : host->widgetNames.end();
		return found == host->widgetNames.end() ? nullptr : found->second.c_str();
	}
	// Three answers: "" for -1, the value that stands for no key; null for a key never bound;
	// otherwise the bound text, which may itself be empty.
	static const char *Key_GetBinding(int key)
	{
		if (key == -1) {
			return "";
		}
		auto found = host->bindings.find(key);
		return found == host->bindings.end() ? nullptr : found->second.c_str();
	}
	// Unbinding with null stores an empty text rather than erasing the key, so Key_GetBinding then
	// answers "" and no longer null.
	static void Key_SetBinding(int key, const char *command)
	{
		if (key != -1) {
			host->bindings[key] = command ? command : "";
		}
	}
	// Reports at most two keys and ignores further ones; a slot without a key holds -1, as do both
	// for a null command. An empty command matches the keys that were unbound.
	static void Key_GetKeysForCommand(const char *command, int *key1, int *key2)
	{
		int keys[2] = {-1, -1};
		int n = 0;
		for (const auto &[key, bound] : host->bindings) {
			if (n < 2 && command && bound == command) {
				keys[n++] = key;
			}
		}
		*key1 = keys[0];
		*key2 = keys[1];
	}
	// The result may lie in a static buffer that the next call overwrites, so a caller must copy
	// it before asking for another key.
	static const char *Key_KeynumToString(int key)
	{
		static char text[8];
		if (key == -1) {
			return "<KEY NOT FOUND>";
		}
		if (key > 255) {
			return "<OUT OF RANGE>";
		}
		// Printable characters name themselves, so 65 gives "A". The quote and the semicolon,
		// which have a meaning in command text, fall through: without an entry in keyNames they
		// become "0x22" and "0x3b".
		if (key >= 33 && key <= 126 && key != '"' && key != ';') {
			text[0] = (char)key;
			text[1] = 0;
			return text;
		}
		auto found = host->keyNames.find(key);
		if (found != host->keyNames.end()) {
			return found->second.c_str();
		}
		snprintf(text, sizeof(text), "0x%02x", key);
		return text;
	}
	// Only the first key found counts. A command without one yields "<KEY NOT FOUND>", through the
	// -1 left in key1.
	static const char *Key_GetKeynameForCommand(const char *command)
	{
		int key1 = -1;
		int key2 = -1;
		Key_GetKeysForCommand(command, &key1, &key2);
		return Key_KeynumToString(key1);
	}
};

// Lays the 256 characters out on a sheet of 16 by 16 cells, in fractions of the sheet: 'A', 65,
// sits in column 1 and row 4, at 0.0625 and 0.25. Sizes are divided by 256, so an advance of 6 is
// stored as 6/256. A later font of the same name replaces and frees the earlier.
static void AddSyntheticFont(std::map<std::string, std::unique_ptr<fontheader_t>> &fonts, const std::string &name,
                             const FontSpec &spec)
{
	auto font = std::make_unique<fontheader_t>();
	memset(font.get(), 0, sizeof(fontheader_t));
	for (int c = 0; c < 256; c++) {
		// The cast lets codes above 127 match the characters of the string where char is signed.
		// Control codes are missing from every font.
		const bool missing = c < 32 || spec.missing.find((char)c) != std::string::npos;
		font->indirections[c] = missing ? -1 : c;
		font->locations[c][0] = (float)(c % 16) / 16;
		font->locations[c][1] = (float)(c / 16) / 16;
		font->locations[c][2] = spec.advance / 256;
		font->locations[c][3] = spec.height / 256;
	}
	snprintf(font->name, sizeof(font->name), "%s", name.c_str());
	font->height = spec.height;
	font->aspect = 1;
	fonts[name] = std::move(font);
}

// The order matters: `host` comes first, for the table's entries need it; the directories are set
// before FS_Startup reads them; and the imports are filled before UI_InitExports hands over to the
// UI code.
UIHost::UIHost()
{
	host = this;
	root = vexltest::MakeTempDir("ui");
	if (root.empty()) {
		// A constructor cannot use the ASSERT macros, so the failure is recorded and construction
		// goes on without a file system. The destructor therefore checks for one, and for the
		// folder, before removing them.
		ADD_FAILURE() << "mkdtemp failed";
	} else {
		for (const char *dir : {"base", "cd", "user", "out"}) {
			std::filesystem::create_directories(root / dir / BASEGAME);
		}
		vexltest::SetGameDirs({root / "base", root / "cd", root / "user", root / "out"});
		FS_SetPureServerString("");
		FS_Startup(BASEGAME);
	}
	Cbuf_Init();
	vexltest::StartPrintCapture();
	cls.realTime = 0;
	L_InitEvents();
	heard.clear();
	AddFont("verdana-12", {12, 6, ""});
	AddFont("verdana-14", {14, 7, ""});
	AddFont("marlett", {16, 16, ""});
	// The menus read the renderer's gamma, which no renderer registers here.
	Cvar_Get("r_gamma", "1", CVAR_ARCHIVE);
	uid = uidef_t{};
	uid.vidWidth = 640;
	uid.vidHeight = 480;
	FillImports();
	UI_InitExports();
	uWinMan.setFrame(UIRect2D(0, 0, (float)uid.vidWidth, (float)uid.vidHeight));
}

// Undoes the constructor and resets the globals that outlast a test. Menus go while events and
// classes still work, the file system shuts down before its folders are deleted, and the tables
// and `host` are cleared last, for the teardown before them may still call through them.
UIHost::~UIHost()
{
	UI_Shutdown();
	menuManager.DeleteAllMenus();
	menuManager.locked = false;
	uWinMan.activeControl = nullptr;
	// The window manager outlives every host: the next test starts it anew.
	uWinMan.lastButtons = 0;
	uWinMan.lastMousePos = UIPoint2D();
	uWinMan.lastResponder = nullptr;
	uWinMan.setFirstResponder(nullptr);
	uWinMan.cursorName = "";
	uWinMan.cursorVisible = true;
	uWinMan.setBackgroundColor(UGrey, true);
	ui.fileList.RemoveAllItems();
	L_ShutdownEvents();
	ShutdownClasses();
	vexltest::StopPrintCapture();
	Cbuf_Init();
	if (FS_Initialized()) {
		FS_Shutdown();
	}
	if (!root.empty()) {
		std::filesystem::remove_all(root);
	}
	uii = uiimport_t{};
	uie = uiexport_t{};
	host = nullptr;
}

// Entries taken from HostEntries record or stand in; those assigned by their bare name are the
// engine's own functions and leave nothing in the host's logs.
void UIHost::FillImports()
{
	using E = HostEntries;
	uii.RegisterShaderNoMip = E::RegisterShaderNoMip;
	uii.RefreshShaderNoMip = E::RefreshShaderNoMip;
	uii.Set2DWindow = E::Set2DWindow;
	uii.SetColor = E::SetColor;
	uii.Scissor = E::Scissor;
	uii.StretchPic = E::StretchPic;
	uii.TilePic = E::TilePic;
	uii.LoadFont = E::LoadFont;
	uii.DrawString = E::DrawString;
	uii.DrawBox = E::DrawBox;
	uii.GetShaderWidth = E::GetShaderWidth;
	uii.GetShaderHeight = E::GetShaderHeight;
	uii.PickFile = E::PickFile;
	uii.ListFilesForUI = E::ListFilesForUI;
	uii.FS_ReadFile = FS_ReadFile;
	uii.FS_FreeFile = FS_FreeFile;
	uii.FS_WriteTextFile = FS_WriteTextFile;
	uii.S_RegisterSound = E::S_RegisterSound;
	uii.S_StartLocalSound = E::S_StartLocalSound;
	uii.Alias_Add = E::AliasAdd;
	uii.Alias_FindRandom = Alias_FindRandom;
	uii.CvarGetForUI = E::CvarGetForUI;
	uii.Cvar_FindVar = Cvar_FindVar;
	uii.UI_Cvar_Set = E::UI_Cvar_Set;
	uii.Cvar_Reset = Cvar_Reset;
	uii.Cbuf_AddText = E::Cbuf_AddText;
	uii.Printf = Com_Printf;
	uii.Error = Com_Error;
	uii.DPrintf = Com_DPrintf;
	// The real clock, not the one SetTime sets: code that times itself by this entry does not
	// follow the test's time.
	uii.Milliseconds = Sys_Milliseconds;
	uii.IsKeyDown = E::IsKeyDown;
	uii.GetWholeClipboard = Sys_GetWholeClipboard;
	uii.SetClipboard = Sys_SetClipboard;
	uii.Cmd_CompleteCommandByNumber = Cmd_CompleteCommandByNumber;
	uii.Cvar_CompleteVariableByNumber = Cvar_CompleteVariableByNumber;
	uii.UI_WantsKeyboard = E::UI_WantsKeyboard;
	uii.TranslateWidgetName = E::TranslateWidgetName;
	uii.Key_GetKeynameForCommand = E::Key_GetKeynameForCommand;
	uii.Key_GetBinding = E::Key_GetBinding;
	uii.Key_SetBinding = E::Key_SetBinding;
	uii.Key_GetKeysForCommand = E::Key_GetKeysForCommand;
	uii.Key_KeynumToString = E::Key_KeynumToString;
}

// Calls through the entries replaced here go to `re` and no longer appear in `draws`, though
// UIProbeWidget::Draw still logs there.
void UIHost::UseRenderer(const refexport_t &re)
{
	UI_FillDrawImports(uii, re);
}

// Takes an absolute time. Both clocks move before the pending events run, so their handlers
// already see the new time.
void UIHost::SetTime(int msec)
{
	uid.time = msec;
	cls.realTime = msec;
	L_ProcessPendingEvents();
}

// Relative to the last time set: 250 after SetTime(1000) gives 1250. Due events run, but nothing
// is drawn.
void UIHost::Advance(int msec)
{
	SetTime(uid.time + msec);
}

// Displays the window manager's children directly, with no mouse input handled; UIFrame takes the
// fuller path. The container counts from 1.
void UIHost::Frame(int msec)
{
	SetTime(msec);
	for (int i = 1; i <= uWinMan.children.NumObjects(); i++) {
		uWinMan.children.ObjectAt(i)->Display(uWinMan.frame, 1);
	}
}

// `buttons` is what is held now, not what changed, so a click takes two calls: one with the button
// set, one without. Input is served before the views are updated, so a frame already shows what
// its input did.
void UIHost::UIFrame(int msec, int x, int y, int buttons)
{
	uid.mouseX = x;
	uid.mouseY = y;
	uid.mouseButtons = buttons;
	SetTime(msec);
	uWinMan.ServiceEvents();
	uWinMan.UpdateViews();
}

std::vector<std::string> UIHost::Draws(const std::string &entry) const
{
	std::vector<std::string> only;
	for (const std::string &line : draws) {
		// Matches whole words only: "Draw" finds "Draw title" but not "DrawString" or "DrawBox".
		// Once compare has matched, the line is at least as long as the entry, so after the size
		// test the index is within it. An entry may include leading arguments, as in "Scissor 0
		// 0".
		if (line.compare(0, entry.size(), entry) == 0 && (line.size() == entry.size() || line[entry.size()] == ' ')) {
			only.push_back(line);
		}
	}
	return only;
}

// Kept by name, so a size may be set before the shader is registered and still holds after
// RestartRenderer.
void UIHost::SetShaderSize(const std::string &name, int width, int height)
{
	shaderSizes[name] = {width, height};
}

// Looks only: unlike Register it neither adds the name nor logs, and gives 0 for a name not
// registered.
refHandle_t UIHost::ShaderHandle(const std::string &name) const
{
	auto found = shaders.find(name);
	return found == shaders.end() ? 0 : found->second;
}

// The counter goes on, so a name registered again gets a new handle and one kept from before the
// restart matches no shader. That is how a test can tell whether the menus registered anew.
void UIHost::RestartRenderer()
{
	shaders.clear();
}

void UIHost::AddFont(const std::string &name, const FontSpec &spec)
{
	AddSyntheticFont(fonts, name, spec);
}

void UIHost::RemoveFont(const std::string &name)
{
	fonts.erase(name);
}

void UIHost::WriteGameFile(const std::string &name, const std::string &text) const
{
	vexltest::WriteText(root / "base" / BASEGAME / name, text);
}

// The marker tells a file never written from one written empty, which ReadText alone would both
// give as "".
std::string UIHost::ReadOutputFile(const std::string &name) const
{
	const std::filesystem::path path = root / "out" / BASEGAME / name;
	return std::filesystem::exists(path) ? vexltest::ReadText(path) : "<missing>";
}

std::string UIHost::Printed() const
{
	return vexltest::captured;
}

void UIHost::ClearPrinted()
{
	vexltest::captured.clear();
}

}  // namespace uitest
