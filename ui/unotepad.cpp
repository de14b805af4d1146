/*
 * A small text editor window, driven by events and by the characters its edit area passes up. Menu
 * items and Ctrl shortcuts lead to the same events, whose handlers act on the text at once or put
 * the window into a prompt state. While a prompt is open, typed characters collect in input, and
 * Enter hands them to PromptEnter, which acts by state. Saving runs through SaveText, whose result
 * decides whether a pending close goes ahead. Drawing rebuilds the status line from the state and
 * drops expired messages. Create comes first, since it builds the children the rest works on.
 */
#include "ui/unotepad.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>

#include "ui/ui_main.h"
#include "ui/uwinman.h"

mEvent EV_Notepad_SaveAs("_notepad_saveas", EVFLAG_DEFAULT, nullptr, nullptr,
                         "Event sent when user selected Save As...");
mEvent EV_Notepad_Save("_notepad_save", EVFLAG_DEFAULT, nullptr, nullptr, "Event sent when user selected Save");
mEvent EV_Notepad_Open("_notepad_open", EVFLAG_DEFAULT, nullptr, nullptr, "Event sent when user selected Open");
mEvent EV_Notepad_OpenFile("openfile", EVFLAG_DEFAULT, "s", "nameOfFile", "called to open a file in the notepad");
mEvent EV_Notepad_Find("_notepad_find", EVFLAG_DEFAULT, nullptr, nullptr, "Event sent when user selected Find");
mEvent EV_Notepad_Goto("_notepad_goto", EVFLAG_DEFAULT, nullptr, nullptr,
                       "Event sent when user selected Go to line");
mEvent EV_Notepad_Copy("_notepad_copy", EVFLAG_DEFAULT, nullptr, nullptr, "Event sent when user selected Copy");
mEvent EV_Notepad_Cut("_notepad_cut", EVFLAG_DEFAULT, nullptr, nullptr, "Event sent when user selected Cut");
mEvent EV_Notepad_Paste("_notepad_paste", EVFLAG_DEFAULT, nullptr, nullptr, "Event sent when user selected Paste");
mEvent EV_Notepad_ChildSizeChanged("_notepad_childsizechanged", EVFLAG_DEFAULT, nullptr, nullptr,
                                   "Signal that the child area of the floating window has changed");

// MousePressed calls MouseDown itself, so a click still places the caret and starts a selection.
ResponseDef<mClass> UINotepadEdit::Responses[] = {
	{&W_LeftMouseDown, MResponse(&UINotepadEdit::MousePressed)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UINotepadEdit, "UINotepadEdit", "UIMultiLineEdit", nullptr)

ResponseDef<mClass> UINotepad::Responses[] = {
	{&EV_Notepad_ChildSizeChanged, MResponse(&UINotepad::ChildSizeChanged)},
	{&EV_Notepad_SaveAs, MResponse(&UINotepad::SaveAs)},
	{&EV_Notepad_Save, MResponse(&UINotepad::Save)},
	{&EV_Notepad_Open, MResponse(&UINotepad::Open)},
	{&EV_Notepad_OpenFile, MResponse<UINotepad>(static_cast<void (UINotepad::*)(mEvent *)>(&UINotepad::OpenFile))},
	{&UIFloatingWindow::W_ClosePressed, MResponse(&UINotepad::ClosePressed)},
	{&EV_Notepad_Find, MResponse(&UINotepad::OnFind)},
	{&EV_Notepad_Goto, MResponse(&UINotepad::OnGoto)},
	{&EV_Notepad_Copy, MResponse(&UINotepad::OnCopy)},
	{&EV_Notepad_Paste, MResponse(&UINotepad::OnPaste)},
	{&EV_Notepad_Cut, MResponse(&UINotepad::OnCut)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UINotepad, "UINotepad", "UIFloatingWindow", nullptr)

static constexpr int MESSAGE_MSEC = 3000;
// Used both to create the bar and to size the edit area above it, so the two stay in step.
static constexpr float STATUS_HEIGHT = 20;
static const UColor PROMPT_BACKGROUND(0.5f, 0, 0, 0.5f);

/*
==============================================================================
The edit area
==============================================================================
*/

void UINotepadEdit::CharEvent(int ch)
{
	// The window sees each character first; true means a shortcut or an open prompt used it, and
	// it must not reach the text as well.
	if (notepad && notepad->ProcessCharEvent(ch)) {
		return;
	}
	UIMultiLineEdit::CharEvent(ch);
}

// A click ends a prompt, but a message shows until it expires.
void UINotepadEdit::MousePressed(mEvent *ev)
{
	if (notepad && notepad->state != NOTEPAD_MESSAGE) {
		notepad->state = NOTEPAD_NORMAL;
		notepad->closeAfterSave = false;
	}
	MouseDown(ev);
}

// Lines are counted from 1 here and from 0 in the list: 12 selects lines[11], anchor at its start
// and caret at its end. A number out of range returns false and leaves the selection as it was.
bool UINotepadEdit::GotoLine(int line)
{
	if (line < 1 || line > lines.getCount()) {
		return false;
	}
	selectionStart = selectionpoint_s{line - 1, 0};
	// The column is only a large number; BoundSelectionPoint has to bring it back to the line's
	// end before it is used.
	selectionEnd = selectionpoint_s{line - 1, 999999};
	BoundSelectionPoint(selectionEnd);
	EnsureSelectionPointVisible(selectionEnd);
	return true;
}

// The length stays the same, so a position found in the lowered copy is also valid in the original
// line. The cast matters because tolower is undefined for negative char values other than EOF.
static std::string Lowered(const char *text)
{
	std::string out(text ? text : "");
	for (char &c : out) {
		c = (char)tolower((unsigned char)c);
	}
	return out;
}

// Forward from the selection, ignoring case, wrapping once; the first pass
// skips `offset` characters at the start point, so searching again moves on.
bool UINotepadEdit::FindText(const char *text, int offset)
{
	const std::string wanted = Lowered(text);
	// An empty string would match at any position, so it counts as not found.
	if (wanted.empty()) {
		return false;
	}
	selectionpoint_s *first, *last;
	SortSelection(&first, &last);
	// The search starts at the earlier end of the selection, whichever way it was made. As a hit
	// selects its match, an offset of 1 resumes one character past the last hit: in "aaa", "aa"
	// selected at column 0 is next found at column 1, and after that by wrapping at 0 again.
	const selectionpoint_s start = *first;
	const int count = lines.getCount();
	int hitLine = -1;
	size_t hitColumn = 0;
	for (int i = start.line; i < count && hitLine == -1; i++) {
		const std::string line = Lowered(LineFromLineNumber(i, true).c_str());
		size_t from = 0;
		if (i == start.line) {
			// With the start at the end of its line, or on an empty line, nothing is left to
			// search there, so the next line is tried.
			if (start.column >= (int)line.size()) {
				continue;
			}
			from = (size_t)start.column + (size_t)std::max(offset, 0);
		}
		if (from <= line.size()) {
			const size_t at = line.find(wanted, from);
			if (at != std::string::npos) {
				hitLine = i;
				hitColumn = at;
			}
		}
	}
	// The wrap includes the whole start line again. This finds matches before the start point, and
	// also the selected match itself when it is the only one.
	for (int i = 0; i <= start.line && i < count && hitLine == -1; i++) {
		const size_t at = Lowered(LineFromLineNumber(i, true).c_str()).find(wanted);
		if (at != std::string::npos) {
			hitLine = i;
			hitColumn = at;
		}
	}
	if (hitLine == -1) {
		return false;
	}
	selectionStart = selectionpoint_s{hitLine, (int)hitColumn};
	selectionEnd = selectionpoint_s{hitLine, (int)(hitColumn + wanted.size())};
	EnsureSelectionPointVisible(selectionEnd);
	return true;
}

/*
==============================================================================
The window
==============================================================================
*/

bool UI_LoadNotepadFile(const char *file)
{
	UINotepad *notepad = new UINotepad;
	// Create also fails when the file cannot be read; by then the window has children, so it is
	// deleted whole and never activated.
	if (!notepad->Create(nullptr, UIRect2D(100, 100, 450, 300), file)) {
		delete notepad;
		return false;
	}
	uWinMan.ActivateControl(notepad);
	return true;
}

// The bar and its open menu go before the items they point at.
UINotepad::~UINotepad()
{
	delete menu.Pointer();
	// Container indexes run from 1 to NumObjects().
	for (int i = 1; i <= menuDescribes.NumObjects(); i++) {
		Container<uipopup_describe *> *list = menuDescribes.ObjectAt(i);
		for (int j = 1; j <= list->NumObjects(); j++) {
			delete list->ObjectAt(j);
		}
		delete list;
	}
	menuDescribes.FreeObjectList();
}

// An item with a null event becomes a separator and its text is ignored. Each description is
// shared with the menu but owned by menuDescribes, which the destructor frees.
void UINotepad::AddMenu(const char *menuTitle, std::initializer_list<std::pair<const char *, mEvent *>> items)
{
	Container<uipopup_describe *> *list = new Container<uipopup_describe *>;
	menuDescribes.AddObject(list);
	for (const auto &item : items) {
		uipopup_describe *d = item.second ? new uipopup_describe(item.first, 0, UIP_EVENT, item.second)
		                                  : new uipopup_describe("", 0, UIP_SEPARATOR, nullptr);
		list->AddObject(d);
		menu->AddUIPopupDescribe(menuTitle, d);
	}
}

bool UINotepad::Create(UIWidget *parentWidget, const UIRect2D &r, const char *file)
{
	UIFloatingWindow::Create(parentWidget, r, "", UColor(0.1f, 0.1f, 0.1f, 1), UWhite);
	UIChildSpaceWidget *space = getChildSpace();

	UINotepadEdit *area = new UINotepadEdit;
	edit = area;
	area->setNotepad(this);
	// This frame is provisional; ChildSizeChanged gives the edit area its real place and size.
	area->InitFrame(space, 0, 0, 20, 20, BORDERSTYLE_NONE, "verdana-12");
	area->setBackgroundColor(UWhite, true);
	area->setForegroundColor(UBlack);
	area->setFont("verdana-14");

	UIStatusBar *bar = new UIStatusBar(UIStatusBar::STATUSBAR_ALIGN_BOTTOM, STATUS_HEIGHT);
	statusBar = bar;
	bar->InitFrame(space, 0, 0, 20, 20, BORDERSTYLE_NONE, "verdana-12");
	bar->EnableSizeBox(this);

	UIPulldownMenu *pulldown = new UIPulldownMenu;
	menu = pulldown;
	pulldown->CreateAligned(space, this);
	pulldown->setForegroundColor(UBlack);

	AddMenu("File", {{"Open (Ctrl-O)", &EV_Notepad_Open},
	                 {"Save (Ctrl-S)", &EV_Notepad_Save},
	                 {"Save As...(Ctrl-A)", &EV_Notepad_SaveAs},
	                 {"", nullptr},
	                 {"Close (Ctrl-W)", &UIFloatingWindow::W_ClosePressed}});
	AddMenu("Edit", {{"Copy (Ctrl-C)", &EV_Notepad_Copy},
	                 {"Cut (Ctrl-X)", &EV_Notepad_Cut},
	                 {"Paste (Ctrl-V)", &EV_Notepad_Paste},
	                 {"", nullptr},
	                 {"Find (Ctrl-F)", &EV_Notepad_Find},
	                 {"Go to line... (Ctrl-G)", &EV_Notepad_Goto}});

	setFileName("");
	// A null name gives an empty, unnamed text, while "" goes to OpenFile, is refused there and
	// makes Create fail.
	if (file && !OpenFile(file)) {
		return false;
	}
	// Connected only now that the edit area and the menu exist, then signalled once by hand for
	// the first layout. Later size changes take the same path.
	space->Connect(this, W_SizeChanged, EV_Notepad_ChildSizeChanged);
	space->SendSignal(W_SizeChanged);
	space->AllowActivate(false);
	return true;
}

// The file system treats an empty name as a fatal error; here it is just a
// file that cannot be read.
bool UINotepad::OpenFile(const char *file)
{
	if (!file || !file[0]) {
		return false;
	}
	void *buffer = nullptr;
	const int length = uii.FS_ReadFile(file, &buffer);
	if (length < 0 || !buffer) {
		return false;
	}
	// Reached only after a successful read, so a failed one leaves both the old name and the old
	// text in place.
	setFileName(file);
	const std::string text(static_cast<const char *>(buffer), (size_t)length);
	uii.FS_FreeFile(buffer);
	if (edit) {
		edit->Empty();
		edit->setData(text.c_str());
	}
	return true;
}

void UINotepad::OpenFile(mEvent *ev)
{
	OpenFile(ev->GetString(1));
}

void UINotepad::Open(mEvent *)
{
	uii.PickFile(fileName.c_str(), this, EV_Notepad_OpenFile);
}

void UINotepad::setFileName(const char *name)
{
	fileName = name ? name : "";
	setTitle(fileName + " - Notepad");
}

void UINotepad::TimeMessage(const char *text, int milliseconds)
{
	state = NOTEPAD_MESSAGE;
	// The sum is made in 64 bits and clamped, so a large time or duration cannot overflow int. At
	// time 10000, a message of 3000 ms expires at 13000.
	messageExpiry = (int)std::clamp((long long)uid.time + milliseconds, (long long)INT_MIN, (long long)INT_MAX);
	message = text;
}

// A write the file system refused (a name outside the game folder, a full
// disk) keeps the text marked as changed, so closing still asks.
bool UINotepad::SaveText()
{
	// Without a name this only opens the Save As prompt. It returns false because nothing is
	// written yet, and a caller that closes on true must wait.
	if (!fileName.length()) {
		SaveAs(nullptr);
		return false;
	}
	str text;
	if (edit) {
		edit->getData(text);
	}
	if (!uii.FS_WriteTextFile(fileName.c_str(), text.c_str(), text.length())) {
		TimeMessage(("Couldn't save " + fileName).c_str(), MESSAGE_MSEC);
		return false;
	}
	if (edit) {
		edit->setChanged(false);
	}
	TimeMessage(("Saved " + fileName).c_str(), MESSAGE_MSEC);
	return true;
}

void UINotepad::Save(mEvent *)
{
	SaveText();
}

void UINotepad::SaveAs(mEvent *)
{
	// Only the prompt opens here; PromptEnter does the saving. closeAfterSave is left alone
	// because the closing question sets it just before calling this.
	state = NOTEPAD_SAVEAS;
	input = "";
}

void UINotepad::OnGoto(mEvent *)
{
	state = NOTEPAD_GOTO;
	input = "";
}

void UINotepad::OnFind(mEvent *)
{
	state = NOTEPAD_FIND;
	// Offers the last text that was found, so Enter alone searches for it again.
	input = lastSearch;
}

void UINotepad::OnCopy(mEvent *)
{
	if (edit) {
		edit->CopySelection();
	}
}

void UINotepad::OnPaste(mEvent *)
{
	if (edit) {
		edit->PasteSelection();
	}
}

void UINotepad::OnCut(mEvent *)
{
	if (edit) {
		// The copy has to come first, while the selected text still exists.
		edit->CopySelection();
		edit->DeleteSelection();
	}
}

// Deferred: the window goes when the pending events next run.
void UINotepad::PostRemove()
{
	PostEvent(new mEvent(mEV_Remove), 0);
}

void UINotepad::ClosePressed(mEvent *)
{
	uWinMan.ActivateControl(this);
	if (edit && edit->IsChanged()) {
		state = NOTEPAD_CLOSECONFIRM;
		// The offered answer is "y", so Enter alone saves and closes.
		input = "y";
		return;
	}
	PostRemove();
}

void UINotepad::ChildSizeChanged(mEvent *)
{
	UIChildSpaceWidget *space = getChildSpace();
	if (!space || !menu || !edit) {
		return;
	}
	// The menu is realigned first because its height is read next. In a space 280 high with a menu
	// of 20, the edit area starts at 20 and is 280 - 20 - 20 = 240 high.
	menu->Realign();
	const float top = menu->getFrame().height;
	const UISize2D size = space->getSize();
	edit->setFrame(UIRect2D(0, top, size.width, size.height - STATUS_HEIGHT - top));
}

/*
==============================================================================
Keyboard
==============================================================================
*/

bool UINotepad::ProcessControlEvents(int ch)
{
	static const struct {
		char letter;
		mEvent *event;
	} shortcuts[] = {
	    {'o', &EV_Notepad_Open}, {'s', &EV_Notepad_Save}, {'a', &EV_Notepad_SaveAs},
	    {'w', &UIFloatingWindow::W_ClosePressed}, {'f', &EV_Notepad_Find}, {'g', &EV_Notepad_Goto},
	    {'c', &EV_Notepad_Copy}, {'x', &EV_Notepad_Cut}, {'v', &EV_Notepad_Paste},
	};
	// Ctrl with a letter arrives as 1 to 26, and adding 96 gives the lowercase letter: Ctrl-S is
	// 19, and 115 is 's'. Backspace (8), Tab (9) and Enter (13) share this range as h, i and m;
	// those letters must stay out of the table or the prompts would lose these keys.
	if (ch < 1 || ch > 26) {
		return false;
	}
	for (const auto &s : shortcuts) {
		if (s.letter == ch + 96) {
			PostEvent(new mEvent(*s.event), 0);
			return true;
		}
	}
	return false;
}

bool UINotepad::ProcessCharEvent(int ch)
{
	// Shortcuts are tried before the state is looked at, so they also work while a prompt is open.
	if (ProcessControlEvents(ch)) {
		return true;
	}
	if (state == NOTEPAD_NORMAL || state == NOTEPAD_MESSAGE) {
		return false;
	}
	if (ch == 8) {
		if (input.length()) {
			input.CapLength(input.length() - 1);
		}
	} else if (ch == 9 || ch == 27) {
		state = NOTEPAD_NORMAL;
		closeAfterSave = false;
	} else if (ch == 13) {
		PromptEnter();
	} else if (ch >= 32 && ch <= 126) {
		// The closing question holds a single character: typing n replaces the offered y instead
		// of making "yn".
		if (state == NOTEPAD_CLOSECONFIRM) {
			input = "";
		}
		input += (char)ch;
	}
	// An open prompt swallows characters it has no use for too, so none slip into the text.
	return true;
}

// Numbers beyond the int range are no line either.
static int LineNumber(const char *text)
{
	const long n = strtol(text, nullptr, 10);
	// Where long has 64 bits, 4294967297 would otherwise narrow to 1 and go to a real line. Text
	// without a number gives 0, which GotoLine refuses.
	return (int)std::clamp(n, (long)INT_MIN, (long)INT_MAX);
}

void UINotepad::PromptEnter()
{
	const str typed = input;
	switch (state) {
	case NOTEPAD_GOTO:
		if (!typed.length() || (edit && edit->GotoLine(LineNumber(typed.c_str())))) {
			state = NOTEPAD_NORMAL;
		} else {
			TimeMessage(("Line '" + typed + "' doesn't exist.").c_str(), MESSAGE_MSEC);
		}
		break;
	case NOTEPAD_FIND:
		if (!typed.length()) {
			state = NOTEPAD_NORMAL;
		} else if (edit && edit->FindText(typed.c_str(), 1)) {
			lastSearch = typed;
		} else {
			TimeMessage(("Text: '" + typed + "' could not be found.").c_str(), MESSAGE_MSEC);
		}
		break;
	case NOTEPAD_SAVEAS: {
		// The state is reset before saving, because SaveText sets its own message state, which a
		// later reset would wipe out. An empty name just ends the prompt.
		state = NOTEPAD_NORMAL;
		const bool closing = closeAfterSave;
		// Cleared before the write, so a failed save leaves the window open and a later Save As
		// does not close it by surprise.
		closeAfterSave = false;
		if (typed.length()) {
			setFileName(typed.c_str());
			if (SaveText() && closing) {
				PostRemove();
			}
		}
		break;
	}
	case NOTEPAD_CLOSECONFIRM: {
		// Reset first, since SaveAs and SaveText below may set a new state. An answer starting
		// with neither y nor n just returns to the text.
		state = NOTEPAD_NORMAL;
		const int answer = tolower((unsigned char)typed[0]);
		if (answer == 'y') {
			// Without a name the text is first given one; the window stays
			// until that save has succeeded.
			if (!fileName.length()) {
				closeAfterSave = true;
				SaveAs(nullptr);
			} else if (SaveText()) {
				PostRemove();
			}
		} else if (answer == 'n') {
			PostRemove();
		}
		break;
	}
	default:
		break;
	}
}

/*
==============================================================================
Drawing
==============================================================================
*/

void UINotepad::Draw()
{
	if (statusBar) {
		UColor background = PROMPT_BACKGROUND;
		UColor text = UWhite;
		str status;
		// Checked before the switch, so the draw that finds a message expired already shows the
		// caret position again.
		if (state == NOTEPAD_MESSAGE && messageExpiry < uid.time) {
			state = NOTEPAD_NORMAL;
		}
		switch (state) {
		case NOTEPAD_GOTO:
			status = "Goto line (tab cancels): " + input;
			break;
		case NOTEPAD_FIND:
			status = "Find text (tab cancels): " + input;
			break;
		case NOTEPAD_SAVEAS:
			status = "Save As (tab cancels): " + input;
			break;
		case NOTEPAD_CLOSECONFIRM:
			status = "Save " + fileName + "? (yes/no/cancel) " + input;
			break;
		case NOTEPAD_MESSAGE:
			background = backgroundColor;
			text = URed;
			status = message;
			break;
		default: {
			background = backgroundColor;
			text = UBlack;
			const UIPoint2D caret = edit ? edit->getEndSelPoint() : UIPoint2D();
			char position[64];
			str::snprintf(position, sizeof(position), "Line %d, column %d", UI_Truncate(caret.y) + 1,
			              UI_Truncate(caret.x) + 1);
			status = position;
			break;
		}
		}
		statusBar->setBackgroundColor(background, true);
		statusBar->setForegroundColor(text);
		statusBar->setTitle(status);
	}
	UIFloatingWindow::Draw();
}
