#include "ui/ulayout.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/script.h"
#include "ui/ui_main.h"
#include "ui/uwidget.h"
#include "ui/uwidgetcontainer.h"

mEvent EV_Layout_Menu("menu", EVFLAG_DEFAULT, "sffsF", "name width height direction motion_time",
                      "Sets up the layout of the menu.");

ResponseDef<mClass> UILayout::Responses[] = {
	{&EV_Layout_Menu, MResponse(&UILayout::CreateWidgetContainer)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UILayout, "UILayout", "Listener", nullptr)

// The reader's own errors. Each ends the file it arises in, and only that
// file: the including file goes on after its "include" line.
enum {
	LAYOUT_BAD_TOKEN,
	LAYOUT_NO_CLASS,
	LAYOUT_LOST_SCRIPT,
	LAYOUT_UNKNOWN,
	LAYOUT_TOO_DEEP,
	LAYOUT_RECURSIVE,
	LAYOUT_TOO_MANY,
	LAYOUT_TOO_MANY_WIDGETS,
	LAYOUT_TOO_MANY_BYTES
};

struct layoutError_t {
	int code;
	str fileName;  // for an error with no tokenizer left to name the file
	str included;  // the include refused, as written

	layoutError_t(int c, const str &file, const str &include = str()) : code(c), fileName(file), included(include) {}
};

UILayout::UILayout(const char *path)
{
	Load(path);
}

void UILayout::Load(const char *path)
{
	if (!path) {
		return;
	}
	if (!includeStack.Count()) {
		filesRead = 0;
		widgetsBuilt = 0;
		bytesRead = 0;
		loadStopped = false;
		filesOpen.clear();
	}
	fsFileId_t file{};
	const int size = path[0] ? FS_FileIdentity(path, &file) : -1;
	// Bounded before it is read, as every file it includes is.
	if (size > UI_MAX_LAYOUT_BYTES) {
		uii.Printf("UI: File '%s' holds %d bytes, more than the %d one load may read: not read\n", path, size,
		           UI_MAX_LAYOUT_BYTES);
		return;
	}
	Read(path, file);
}

void UILayout::Read(const char *path, const fsFileId_t &file)
{
	// A drop error from the tokenizer or a handler unwinds through here: the
	// file's tokenizer and the include entries pushed while it was read go
	// with it, so the reader is idle again.
	struct Restore {
		UILayout *reader;
		int depth;
		size_t open;
		~Restore()
		{
			reader->script = nullptr;
			while (reader->includeStack.Count() > depth) {
				reader->includeStack.Pop();
			}
			reader->filesOpen.resize(open);
		}
	} restore{this, includeStack.Count(), filesOpen.size()};
	// The file system takes an empty name as a fatal error.
	if (!path[0]) {
		uii.Error(ERR_DROP, "UI: include without a file name in %s\n", script ? script->Filename() : "a layout");
		return;
	}
	filesRead++;
	filesOpen.push_back(file);
	std::unique_ptr<Script> tokenizer(new Script);
	script = tokenizer.get();
	script->LoadFile(path);
	bytesRead += script->length;
	ProcessCommands();
}

void UILayout::ProcessCommands()
{
	try {
		// A limit reached in an included file ends the including ones too:
		// each of them would only hit it again.
		while (!loadStopped && script->TokenAvailable(true)) {
			const str word = script->GetToken(true);
			if (word == "end.") {
				return;
			}
			if (word == "include") {
				Include();
			} else if (word == "resource") {
				if (!CreateResource()) {
					return;
				}
			} else if (!word.icmp(EV_Layout_Menu.getName())) {
				CountWidget();
				ProcessEvent(EventWithRestOfLine(word));
			} else if (currentWidget && currentWidget->ValidEvent(word.c_str())) {
				currentWidget->ProcessEvent(EventWithRestOfLine(word));
			}
			// Any other word is skipped alone; its arguments follow as words.
		}
	} catch (const layoutError_t &e) {
		Report(e, script ? script->Filename() : e.fileName.c_str());
	}
}

void UILayout::Include()
{
	if (!script->TokenAvailable(false)) {
		return;
	}
	if (includeStack.Count() + 1 >= UI_MAX_LAYOUT_FILES) {
		throw layoutError_t{LAYOUT_TOO_DEEP, str()};
	}
	const str path = script->GetToken(false);
	fsFileId_t file{};
	const int size = path.length() ? FS_FileIdentity(path.c_str(), &file) : -1;
	// A shared file (a common set of buttons) may be included by every menu
	// that wants it; only a file that would include itself is refused. What
	// counts is the file a name opens: in a folder two spellings may be two
	// files, in a pack they are one.
	if (size >= 0 && IsOpen(file)) {
		throw layoutError_t{LAYOUT_RECURSIVE, str(), path};
	}
	// Files that include others several times would otherwise be read an
	// exponential number of times: the load is bounded by what it reads.
	if (filesRead >= UI_MAX_LAYOUT_READS) {
		loadStopped = true;
		throw layoutError_t{LAYOUT_TOO_MANY, str(), path};
	}
	if (size > UI_MAX_LAYOUT_BYTES - bytesRead) {
		loadStopped = true;
		throw layoutError_t{LAYOUT_TOO_MANY_BYTES, str(), path};
	}
	includeStack.Push(script);
	Read(path.c_str(), file);
	script = includeStack.Pop();
	if (!script) {
		throw layoutError_t{LAYOUT_LOST_SCRIPT, path};
	}
}

bool UILayout::IsOpen(const fsFileId_t &file) const
{
	return std::find(filesOpen.begin(), filesOpen.end(), file) != filesOpen.end();
}

// Menu containers count as well: a file of "menu" lines builds as much.
void UILayout::CountWidget()
{
	if (widgetsBuilt >= UI_MAX_LAYOUT_WIDGETS) {
		loadStopped = true;
		throw layoutError_t{LAYOUT_TOO_MANY_WIDGETS, str()};
	}
	widgetsBuilt++;
}

// False when the file ended inside the block.
bool UILayout::CreateResource()
{
	str type = script->GetToken(true);
	const char *translated = uii.TranslateWidgetName(type.c_str());
	if (translated) {
		type = translated;
	}
	const str className = "UI" + type;
	mClassDef *def = CL_getClass(className.c_str());
	if (!def || !CL_checkInheritance(&UIWidget::ClassInfo, def)) {
		throw layoutError_t{LAYOUT_NO_CLASS, str()};
	}
	CountWidget();
	mClass *object = def->newInstance ? static_cast<mClass *>(def->newInstance()) : nullptr;
	if (!object) {
		throw layoutError_t{LAYOUT_UNKNOWN, str()};
	}
	// Until it has a parent the widget is the reader's: a block without "{"
	// or a file that ends before it must not leave it behind.
	std::unique_ptr<UIWidget> unplaced(dynamic_cast<UIWidget *>(object));
	if (script->GetToken(true) != str("{")) {
		throw layoutError_t{LAYOUT_BAD_TOKEN, str()};
	}
	UIWidget *widget = unplaced.release();
	widget->InitFrame(container, 10, 10, 100, 64, -1, "verdana-12");
	bool fileEnded = false;
	ReadBlock(widget, &fileEnded);
	return !fileEnded;
}

void UILayout::ReadBlock(UIWidget *widget, bool *fileEnded)
{
	const mSafePtr<UIWidget> built(widget);
	for (;;) {
		if (!script->TokenAvailable(true)) {
			*fileEnded = true;
			return;
		}
		const str word = script->GetToken(true);
		if (word == "}") {
			return;
		}
		// An event line may have removed the widget: the rest of its block
		// has nobody to go to.
		if (!word.length() || !built) {
			continue;
		}
		if (built->ValidEvent(word.c_str())) {
			built->ProcessEvent(EventWithRestOfLine(word));
		} else {
			uii.Printf("UI: Invalid token '%s' on line %d of %s", word.c_str(), script->GetLineNumber(),
			           script->Filename());
		}
	}
}

// The line is read whole before the event is made, so a tokenizer error in
// it leaves no event behind.
mEvent *UILayout::EventWithRestOfLine(const str &name)
{
	std::vector<str> args;
	while (script->TokenAvailable(false)) {
		args.emplace_back(script->GetToken(false));
	}
	mEvent *ev = new mEvent(name);
	for (const str &arg : args) {
		ev->AddString(arg);
	}
	return ev;
}

void UILayout::Report(const layoutError_t &e, const char *fileName) const
{
	uii.Printf("UI: File '%s' around line '%d': ", fileName, script ? script->GetLineNumber() : 0);
	switch (e.code) {
	case LAYOUT_BAD_TOKEN:
		uii.Printf("Invalid token in file\n");
		break;
	case LAYOUT_NO_CLASS:
		uii.Printf("Tried to instantiate a widget that doesn't exist\n");
		break;
	case LAYOUT_LOST_SCRIPT:
		uii.Printf("Lost script in an include file");
		break;
	case LAYOUT_TOO_DEEP:
		uii.Printf("Includes nested deeper than %d files\n", UI_MAX_LAYOUT_FILES);
		break;
	case LAYOUT_RECURSIVE:
		uii.Printf("Includes '%s', which is being read already\n", e.included.c_str());
		break;
	case LAYOUT_TOO_MANY:
		uii.Printf("Includes more than %d files in all\n", UI_MAX_LAYOUT_READS);
		break;
	case LAYOUT_TOO_MANY_WIDGETS:
		uii.Printf("Builds more than %d widgets in all\n", UI_MAX_LAYOUT_WIDGETS);
		break;
	case LAYOUT_TOO_MANY_BYTES:
		uii.Printf("Includes '%s', which would read more than %d bytes in all\n", e.included.c_str(),
		           UI_MAX_LAYOUT_BYTES);
		break;
	default:
		uii.Printf("Unknown error\n");
		break;
	}
}

/*
==============================================================================
The "menu" line
==============================================================================
*/

void UILayout::CreateWidgetContainer(mEvent *ev)
{
	const str name = ev->GetString(1);
	const float width = ev->GetFloat(2);
	const float height = ev->GetFloat(3);
	const str direction = ev->GetString(4);

	UIWidgetContainer *menu = new UIWidgetContainer;
	container = menu;
	menu->setName(name);
	menu->setDirection(UI_DirectionFromWord(direction.c_str()));
	if (ev->NumArgs() == 5) {
		menu->setMotionTime(ev->GetFloat(5));
	}
	menu->setAlwaysOnBottom(true);
	menu->InitFrame(nullptr, 0, 0, width, height, -1, "verdana-12");
	currentWidget = menu;
}
