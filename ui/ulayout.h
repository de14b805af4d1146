// The layout reader: builds widgets from a layout file. A "menu" line makes a
// top-level container, a "resource" block makes one widget of a registered
// widget class inside it, other lines are layout events for the container,
// and "include" reads another file in place. Turning the containers into
// menus is the window manager's CreateMenus.
#pragma once

#include <vector>

#include "common/files.h"
#include "framework/listener.h"
#include "ui/ustack.h"

class Script;
class UIWidget;
struct layoutError_t;

extern mEvent EV_Layout_Menu;

// How deep includes may nest, the first file counted. A file that includes
// itself, directly or through others, is refused at once.
#define UI_MAX_LAYOUT_FILES 16
// How many files one load may read, the first counted: a shared file is
// read again each time it is included.
#define UI_MAX_LAYOUT_READS 256
// How many bytes one load may read, the first file counted: a few large
// files included again and again must not stall the start.
#define UI_MAX_LAYOUT_BYTES (16 << 20)
// How many widgets one load may build: menus hold tens of them, and a
// file's size alone does not bound what it builds.
#define UI_MAX_LAYOUT_WIDGETS 4096

class UILayout : public mListener {
	CLASS_PROTOTYPE(UILayout);

public:
	Script *script = nullptr;  // owned by Load while its file is read
	UStack<Script *> includeStack;
	int filesRead = 0;  // by the current load, includes counted
	int widgetsBuilt = 0;  // by the current load
	int bytesRead = 0;  // by the current load, the first file too
	bool loadStopped = false;  // a limit of the current load was reached
	std::vector<fsFileId_t> filesOpen;  // being read now, outermost first
	// Safe pointers: a layout line may remove the widget it names.
	mSafePtr<UIWidget> container;
	mSafePtr<UIWidget> currentWidget;

	UILayout() = default;
	explicit UILayout(const char *path);
	UILayout(const UILayout &) = delete;
	UILayout &operator=(const UILayout &) = delete;

	void Load(const char *path);
	void ProcessCommands();
	void CreateWidgetContainer(mEvent *ev);

private:
	void Read(const char *path, const fsFileId_t &file);
	void Include();
	bool IsOpen(const fsFileId_t &file) const;
	void CountWidget();
	bool CreateResource();
	void ReadBlock(UIWidget *widget, bool *fileEnded);
	mEvent *EventWithRestOfLine(const str &name);
	void Report(const layoutError_t &e, const char *fileName) const;
};
