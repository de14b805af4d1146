// File pickers: browsing the game file system in a floating window, and
// what each kind of picker does with the file the user double-clicks.
#include "client/cl_filepicker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/cmd.h"
#include "common/common.h"
#include "common/files.h"
#include "ui/ui_main.h"
#include "ui/ui_public.h"

// Lists the game file system in floating windows and turns a selected or double-clicked file into
// a console command, a sound, a cvar value or an event for the asker. List signals reach the
// mEvent handlers, which read the current row and either change directory or call the virtual
// three-string handlers that subclasses override. Setup must follow construction, since it fills
// the list from the root, directory and extension. Each picker sits on a static list until its
// destructor runs, normally through a posted removal event.
ResponseDef<mClass> FilePickerClass::Responses[] = {
    {&EV_UIListBase_ItemSelected,
     MResponse<FilePickerClass>(static_cast<void (FilePickerClass::*)(mEvent *)>(&FilePickerClass::FileSelected))},
    {&EV_UIListBase_ItemDoubleClicked,
     MResponse<FilePickerClass>(static_cast<void (FilePickerClass::*)(mEvent *)>(&FilePickerClass::FileChosen))},
    {&W_Destroyed, MResponse(&FilePickerClass::WindowDestroyed)},
    {nullptr, nullptr},
};
CLASS_DECLARATION(FilePickerClass, "FilePickerClass", "USignal", nullptr)

ResponseDef<mClass> MapRunnerClass::Responses[] = {{nullptr, nullptr}};
// The empty table adds no handlers: signals are answered by the base class's table, and the
// virtual call from there reaches the override.
CLASS_DECLARATION(MapRunnerClass, "MapRunnerClass", "FilePickerClass", nullptr)

ResponseDef<mClass> ViewSpawnerClass::Responses[] = {{nullptr, nullptr}};
CLASS_DECLARATION(ViewSpawnerClass, "ViewSpawnerClass", "FilePickerClass", nullptr)

ResponseDef<mClass> SoundPickerClass::Responses[] = {{nullptr, nullptr}};
CLASS_DECLARATION(SoundPickerClass, "SoundPickerClass", "FilePickerClass", nullptr)

ResponseDef<mClass> UIPickFileClass::Responses[] = {{nullptr, nullptr}};
CLASS_DECLARATION(UIPickFileClass, "UIPickFileClass", "FilePickerClass", nullptr)

// The file system gives no times; both columns say so.
static const char *const FILEPICKER_NO_TIME = "N/A";

/*
==============================================================================
Rows
==============================================================================
*/

str FilePickerItem::getListItemString(int column) const
{
	return column >= 0 && column < 3 ? strings[column] : str();
}

int FilePickerItem::getListItemValue(int column) const
{
	// Reads leading digits only, so a text such as "N/A" counts as 0.
	return (int)strtol(getListItemString(column).c_str(), nullptr, 10);
}

/*
==============================================================================
The picker
==============================================================================
*/

// Every picker alive, for the shutdown to end those still open.
static std::vector<FilePickerClass *> cl_filePickers;

void CL_DeleteFilePickers(void)
{
	// Looks at the back afresh each round, because every delete shrinks the vector and would
	// invalidate an iterator.
	while (!cl_filePickers.empty()) {
		delete cl_filePickers.back();  // its destructor takes it off the list
	}
}

FilePickerClass::FilePickerClass()
{
	UIFloatingWindow *w = new UIFloatingWindow();
	window = w;
	w->Create(nullptr, UIRect2D(100, 50, 400, 300), "File Picker", UColor(0.1f, 0.1f, 0.1f, 1.0f), UWhite);
	// The window can be closed by its own button; the picker then goes too.
	w->Connect(this, W_Destroyed, W_Destroyed);

	UIWidget *space = w->getChildSpace();
	UIListCtrl *list = new UIListCtrl();
	listctrl = list;
	list->InitFrame(space, space->getClientFrame(), 0, "verdana-12");
	list->setBackgroundColor(UWhite, true);
	list->setForegroundColor(UBlack);
	// The three widths, 175 + 125 + 100, add up to the window's 400.
	list->AddColumn("File Name", 0, 175, false, false);
	list->AddColumn("Date", 1, 125, false, false);
	list->AddColumn("Size", 2, 100, true, false);
	list->Connect(this, EV_UIListBase_ItemDoubleClicked, EV_UIListBase_ItemDoubleClicked);
	list->Connect(this, EV_UIListBase_ItemSelected, EV_UIListBase_ItemSelected);
	list->AllowActivate(true);
	// Last: a constructor that raised leaves nothing on the list.
	cl_filePickers.push_back(this);
}

FilePickerClass::~FilePickerClass()
{
	cl_filePickers.erase(std::remove(cl_filePickers.begin(), cl_filePickers.end(), this), cl_filePickers.end());
	UIFloatingWindow *w = window;
	UIListCtrl *list = listctrl;
	if (w) {
		w->Disconnect(this);  // its destroy signal must not reach a picker being deleted
	}
	// The list goes before the window that holds it, and drops its row pointers before the rows
	// themselves are freed.
	if (list) {
		list->Disconnect(this);
		list->DeleteAllItems();
		delete list;
	}
	delete w;
	rows.clear();
}

// Does nothing by default, so a subclass without an override ignores single clicks.
void FilePickerClass::FileSelected(str &, str &, str &)
{
}

void FilePickerClass::FileChosen(str &, str &, str &)
{
}

void FilePickerClass::Setup(const char *root, const char *directory, const char *ext)
{
	Initialize(root, directory, ext);
}

static str FilePicker_WithSlash(const char *text)
{
	str s = text ? text : "";
	// "maps" becomes "maps/", while texts of zero or one character, such as "" and "/", stay as
	// they are.
	if (s.length() > 1 && s[s.length() - 1] != '/') {
		s += '/';
	}
	return s;
}

void FilePickerClass::Initialize(const char *root, const char *directory, const char *ext)
{
	// Both directories get the same form because they are later compared as text: "maps" against
	// "maps/" would make the root look like a subdirectory.
	rootDirectory = FilePicker_WithSlash(root);
	currentDirectory = FilePicker_WithSlash(directory);
	extension = ext ? ext : "";
	SetupFiles();
}

void FilePickerClass::AddRow(const str &name, const str &date, const str &size)
{
	// The row is owned before the list sees it. Growth of the vector moves only the owning
	// pointers, so the addresses held by the list stay valid.
	rows.push_back(std::make_unique<FilePickerItem>(name, date, size));
	if (listctrl) {
		listctrl->AddItem(rows.back().get());
	}
}

void FilePickerClass::ClearRows()
{
	if (listctrl) {
		listctrl->DeleteAllItems();
	}
	rows.clear();
}

void FilePickerClass::SetupFiles()
{
	ClearRows();
	// The root gets no ".." row, which keeps browsing from climbing above it.
	if (currentDirectory != rootDirectory) {
		AddRow("..", "", "");
	}

	int count = 0;
	char **list = FS_ListFiles(currentDirectory.c_str(), "/", &count);
	for (int i = 0; i < count; i++) {
		if (list[i][0] != '.') {
			// The brackets mark a directory: the click handlers tell rows apart by their first
			// character alone.
			AddRow(str("[") + list[i] + "]", FILEPICKER_NO_TIME, "");
		}
	}
	FS_FreeFileList(list);

	list = FS_ListFiles(currentDirectory.c_str(), extension.c_str(), &count);
	for (int i = 0; i < count; i++) {
		AddRow(list[i], FILEPICKER_NO_TIME, FILEPICKER_NO_TIME);
	}
	FS_FreeFileList(list);

	if (window) {
		window->setTitle(currentDirectory);
	}
}

void FilePickerClass::GotoParentDirectory()
{
	if (currentDirectory == rootDirectory) {
		return;
	}
	const std::string dir = currentDirectory.c_str();
	const int n = (int)dir.size();
	// Starts before the trailing slash: for "maps/dm/" i runs from 6 down to 4, and the first 5
	// characters give "maps/". With no earlier slash the result is empty, and for an empty text i
	// is -2, which the test below catches before indexing.
	int i = n - 2;
	while (i > 0 && dir[i] != '/') {
		i--;
	}
	currentDirectory = i >= 0 && dir[i] == '/' ? dir.substr(0, i + 1).c_str() : "";
	SetupFiles();
}

void FilePickerClass::GotoSubDirectory(str name)
{
	// The added slash lets a path be formed as directory plus name.
	currentDirectory += name + "/";
	SetupFiles();
}

void FilePickerClass::CloseWindow()
{
	// Posted rather than deleted here, because callers are still running inside one of the
	// picker's own methods.
	PostEvent(new mEvent(mEV_Remove), 0);
}

const FilePickerItem *FilePickerClass::CurrentRow() const
{
	if (!listctrl) {
		return nullptr;
	}
	const int index = listctrl->getCurrentItem();
	// Rows are numbered from 1, so the last valid index equals the item count.
	if (index < 1 || index > listctrl->getNumItems()) {
		return nullptr;
	}
	// Every row of this list is one of the picker's own.
	return static_cast<const FilePickerItem *>(listctrl->GetItem(index));
}

void FilePickerClass::FileSelected(mEvent *)
{
	const FilePickerItem *row = CurrentRow();
	if (!row) {
		return;
	}
	str name = row->strings[0];
	if (name[0] == '[' || name[0] == '.') {
		return;
	}
	// Handlers take non-const references; these copies keep them from changing the picker's own
	// directory.
	str directory = currentDirectory;
	str path = currentDirectory + name;
	FileSelected(directory, name, path);
}

void FilePickerClass::FileChosen(mEvent *)
{
	const FilePickerItem *row = CurrentRow();
	if (!row) {
		return;
	}
	// A copy is needed, since changing directory frees the row.
	str name = row->strings[0];
	if (name[0] == '[') {
		const std::string text = name.c_str();
		// "[dm]" has 4 characters, so 2 are taken from position 1. The size test stops the
		// unsigned subtraction from wrapping on a lone "[".
		GotoSubDirectory(text.substr(1, text.size() >= 2 ? text.size() - 2 : 0).c_str());
		return;
	}
	if (name[0] == '.') {
		GotoParentDirectory();
		return;
	}
	str directory = currentDirectory;
	str path = currentDirectory + name;
	FileChosen(directory, name, path);
}

void FilePickerClass::WindowDestroyed(mEvent *)
{
	// The window took the list with it; only the picker is left to end.
	window = nullptr;
	// With both pointers null, the destructor won't delete the window or list a second time.
	listctrl = nullptr;
	rows.clear();
	CloseWindow();
}

/*
==============================================================================
What a pick means
==============================================================================
*/

// File names come from the disk and go into command text: one that could
// end the word or start a second command is refused.
static bool FilePicker_NameIsSafe(const str &path)
{
	if (strpbrk(path.c_str(), "\";\r\n")) {
		Com_Printf("Can't use \"%s\": the name holds a quote, ';' or a line break\n", path.c_str());
		return false;
	}
	return true;
}

void MapRunnerClass::FileChosen(str &, str &, str &path)
{
	// "maps/" before and ".bsp" after the map's own name.
	const std::string text = path.c_str();
	// The prefix and suffix take 5 + 4 = 9 characters, so "maps/dm/a.bsp" with 13 leaves the 4 of
	// "dm/a". Anything shorter than 9 would wrap the subtraction.
	if (text.size() <= 9) {
		Com_Printf("Can't run map \"%s\": no map name\n", path.c_str());
	} else if (FilePicker_NameIsSafe(path)) {
		const std::string command = "map " + text.substr(5, text.size() - 9) + "\n";
		uii.Cbuf_AddText(command.c_str());
	}
	CloseWindow();
}

void ViewSpawnerClass::FileChosen(str &, str &, str &path)
{
	if (FilePicker_NameIsSafe(path)) {
		// Unlike the map command, this one gets the whole path, directory and extension included.
		const str command = str("viewspawn ") + path + "\n";
		uii.Cbuf_AddText(command.c_str());
	}
	CloseWindow();
}

void SoundPickerClass::FileSelected(str &, str &, str &path)
{
	// The window stays open, so several sounds can be heard before one is chosen.
	uii.S_StartLocalSound(path.c_str());
}

void SoundPickerClass::FileChosen(str &, str &, str &path)
{
	// CL_SoundPicker_f reads this cvar to open in the same directory next time.
	uii.UI_Cvar_Set("ui_pickedsound", path.c_str());
	CloseWindow();
}

UIPickFileClass::~UIPickFileClass()
{
	// Still set only if no pick delivered it, for example when the target had gone.
	delete event;
	event = nullptr;
}

void UIPickFileClass::FileChosen(str &, str &, str &path)
{
	mListener *t = target;
	if (t && event) {
		mEvent *ev = event;
		// Given up before the call, so the destructor can't free a delivered event and a second
		// double-click before removal sends nothing.
		event = nullptr;
		target = nullptr;
		ev->AddString(path);
		t->ProcessEvent(ev);
	}
	CloseWindow();
}

void PickFile(const char *path, mListener *target, mEvent &event)
{
	UIPickFileClass *picker = new UIPickFileClass();
	// A heap copy, because the pick comes long after the caller's event may have ended.
	picker->event = new mEvent(event);
	picker->target = target;
	str start;
	// "sound/a/b.wav" starts in "sound/a/"; a null path or one without a slash starts at the empty
	// root.
	const char *slash = path ? strrchr(path, '/') : nullptr;
	if (slash) {
		start = std::string(path, (size_t)(slash - path + 1)).c_str();
	}
	picker->Setup("", start.c_str(), ".*");
}

/*
==============================================================================
Commands
==============================================================================
*/

void CL_MapList_f(void)
{
	str start = "maps";
	// Only a single argument other than "." selects a subdirectory: "dm" opens "maps/dm".
	if (Cmd_Argc() == 2 && strcmp(Cmd_Argv(1), ".")) {
		start = str("maps/") + Cmd_Argv(1);
	}
	// No pointer needs keeping: the picker ends itself after a pick or when its window closes.
	MapRunnerClass *picker = new MapRunnerClass();
	picker->Setup("maps", start.c_str(), ".bsp");
}

void CL_ViewSpawnList_f(void)
{
	ViewSpawnerClass *picker = new ViewSpawnerClass();
	picker->Setup("models", "models", ".tik");
}

void CL_SoundPicker_f(void)
{
	const std::string picked = UI_GetCvarString("ui_pickedsound", "");
	str start = "sound";
	if (!picked.empty()) {
		// "sound/amb/x.wav" has its last slash at 9, so the first 10 characters give "sound/amb/".
		const size_t slash = picked.rfind('/');
		// A value without a directory keeps its first character.
		start = picked.substr(0, slash == std::string::npos ? 1 : slash + 1).c_str();
	}
	SoundPickerClass *picker = new SoundPickerClass();
	picker->Setup("sound", start.c_str(), ".*");
}
