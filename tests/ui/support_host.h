// The widget library's tests stand in for the client's UI host: an import
// table that records what the library draws and calls, real engine services
// behind every slot whose service exists (cvars, the command buffer, a file
// system on a temporary game folder, printing, drop errors, completion,
// aliases), doubles only where the neighbour is missing (keys and bindings,
// the keyboard request, widget-name translation, the file picker, sounds),
// one clock for the library and the framework's event queue, a frame
// driver, and probes (a listener and a widget) that log what they hear.
// The window manager is the screen-sized root, emptied when the host ends,
// and the menus are deleted then. The host registers the renderer's
// "r_gamma", which the menus read.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/listener.h"
#include "renderer/tr_public.h"
#include "ui/ui_public.h"
#include "ui/uwidget.h"

extern mEvent EV_UITest_Ping;   // "uitest_ping": a signal, any arguments
extern mEvent EV_UITest_Other;  // "uitest_other": a second signal
extern mEvent EV_UITest_Pong;   // "uitest_pong": a response

// Logs every response it answers as "<name> <event> <argument>..." into
// uitest::heard, remembers who sent it, then runs its action.
class UIProbe : public mListener {
	CLASS_PROTOTYPE(UIProbe);

public:
	std::string name;
	std::function<void(mEvent *)> onHeard;
	mSafePtr<mListener> lastSource;

	UIProbe(const char *probeName = "probe") : name(probeName) {}
	void Heard(mEvent *ev);
};

// A widget that logs its drawing as "Draw <name>" into the host's draw log,
// its frame initialisation as "<name> FrameInitialized" into uitest::heard,
// and the test signals and mouse events it answers as UIProbe does.
class UIProbeWidget : public UIWidget {
	CLASS_PROTOTYPE(UIProbeWidget);

public:
	void Draw() override;
	void FrameInitialized() override;
	void Heard(mEvent *ev);
};

namespace uitest {

extern std::vector<std::string> heard;

// A widget command handler that logs "<text> widget" or "<text> null" into
// `handled`, by whether it was given a widget.
extern std::vector<std::string> handled;
void RecordHandler(const char *text, void *widget);

// "x y width height" with numbers as %g.
std::string Rect(const UIRect2D &r);

// Delivers the event `name` to w at once, with the texts as its arguments,
// as a layout line would.
void Send(mListener *w, const char *name, std::initializer_list<const char *> args);

struct FontSpec {
	float height;
	float advance;        // pixels every glyph moves the pen
	std::string missing;  // characters without a glyph
};

// One at a time: the import table reaches the live host.
class UIHost {
public:
	UIHost();
	~UIHost();
	UIHost(const UIHost &) = delete;
	UIHost &operator=(const UIHost &) = delete;

	// Writes the recording table into uii again, as the client does before
	// a resolution change; a test may then replace single slots.
	void FillImports();
	// Points the drawing slots at a real renderer instead of the recording
	// ones, for pixel checks; nothing is logged into `draws` then.
	void UseRenderer(const refexport_t &re);

	// The one clock: uid.time and the framework's real time together, then
	// the pending events that are due.
	void SetTime(int msec);
	void Advance(int msec);
	// One client frame: the clock moves to msec, the due pending events
	// run, then every top-level widget is displayed.
	void Frame(int msec);
	// One frame in the order of the client's UI host: the clock and the due
	// pending events, then the window manager's mouse dispatch and drawing,
	// with the pointer given.
	void UIFrame(int msec, int x, int y, int buttons);

	// Renderer calls in order, "<entry> <argument>..." with numbers as %g.
	std::vector<std::string> draws;
	// Only the calls of one entry.
	std::vector<std::string> Draws(const std::string &entry) const;

	// Shaders get handles from 1 on by name; these names fail with 0.
	std::set<std::string> missingShaders;
	void SetShaderSize(const std::string &name, int width, int height);
	refHandle_t ShaderHandle(const std::string &name) const;  // 0 when never registered
	// Forgets every handle, so the next registrations answer new ones.
	void RestartRenderer();

	// "verdana-12", "verdana-14" and "marlett" exist from the start.
	void AddFont(const std::string &name, const FontSpec &spec);
	void RemoveFont(const std::string &name);

	std::vector<std::string> commands;  // every uii.Cbuf_AddText text
	std::vector<std::string> sounds;    // "register <name>", "play <name>"
	std::vector<std::string> picks;     // "<path> <event>" of uii.PickFile
	mSafePtr<mListener> pickTarget;

	std::set<int> heldKeys;
	std::map<int, std::string> bindings;
	std::map<int, std::string> keyNames;
	std::map<std::string, std::string> widgetNames;
	int keyboardRequests = 0;

	// Below the base game directory of the temporary game folder.
	void WriteGameFile(const std::string &name, const std::string &text) const;
	std::string ReadOutputFile(const std::string &name) const;  // "<missing>" when absent

	// Everything printed since the host started or ClearPrinted.
	std::string Printed() const;
	void ClearPrinted();

private:
	friend struct HostEntries;

	std::filesystem::path root;
	std::map<std::string, refHandle_t> shaders;
	std::map<std::string, std::pair<int, int>> shaderSizes;
	refHandle_t nextShader = 1;
	std::map<std::string, std::unique_ptr<fontheader_t>> fonts;
};

}  // namespace uitest
