// The notepad on a temporary game folder: opening and saving files, the
// prompts and messages of the status bar, closing with unsaved text,
// writes the file system refuses, the file picker, the menus and the
// layout.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/ui/support_host.h"
#include "ui/unotepad.h"
#include "ui/uwinman.h"

using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

constexpr int Ctrl(char letter)
{
	return letter - 96;
}

class NotepadTest : public testing::Test {
public:
	UIHost host;

	// The notepad window on the screen, or null.
	static UINotepad *Window()
	{
		for (int i = uWinMan.children.NumObjects(); i >= 1; i--) {
			UIWidget *w = uWinMan.children.ObjectAt(i);
			if (w->inheritsFrom(&UINotepad::ClassInfo)) {
				return static_cast<UINotepad *>(w);
			}
		}
		return nullptr;
	}
	UINotepad *Load(const char *file, const std::string &text)
	{
		host.WriteGameFile(file, text);
		EXPECT_TRUE(UI_LoadNotepadFile(file));
		return Window();
	}
	// Characters as the window manager delivers them to the active control;
	// posted shortcuts run before the next character.
	void Type(std::initializer_list<int> chars)
	{
		for (int ch : chars) {
			uWinMan.CharEvent(ch);
			host.Advance(1);
		}
	}
	void Type(const std::string &text)
	{
		for (char ch : text) {
			Type({(unsigned char)ch});
		}
	}
	// The status bar's text as the next frame draws it.
	std::string Status()
	{
		host.Frame(uid.time);
		UINotepad *w = Window();
		return w ? w->statusBar->getTitle().c_str() : "<closed>";
	}
	std::string Text()
	{
		str out;
		Window()->edit->getData(out);
		return out.c_str();
	}
};

}  // namespace

// Typing and Ctrl-S write the file back byte for byte, with or without a
// final newline; a carriage return is not kept.
TEST_F(NotepadTest, OpensAndSavesFiles)
{
	struct Case {
		const char *text;
		const char *saved;
	} cases[] = {
	    {"one\ntwo\n", "xone\ntwo\n"},
	    {"one\ntwo", "xone\ntwo"},
	    {"", "x"},
	    {"a\r\nb\r\n", "xa\nb\n"},
	    {"\x01\x7f\xff\tz", "x\x01\x7f\xff\tz"},
	};
	for (const Case &c : cases) {
		UINotepad *w = Load("notes/a.txt", c.text);
		ASSERT_NE(w, nullptr);
		EXPECT_EQ(w->getTitle(), "notes/a.txt - Notepad");
		EXPECT_EQ(uWinMan.ActiveControl(), w->edit.Pointer());
		Type("x");
		EXPECT_TRUE(w->edit->IsChanged());
		Type({Ctrl('s')});
		EXPECT_EQ(host.ReadOutputFile("notes/a.txt"), c.saved) << c.text;
		EXPECT_EQ(Status(), "Saved notes/a.txt");
		EXPECT_FALSE(w->edit->IsChanged());
		Type({Ctrl('w')});
		EXPECT_EQ(Window(), nullptr) << c.text;
	}

	EXPECT_FALSE(UI_LoadNotepadFile("notes/missing.txt"));
	EXPECT_EQ(Window(), nullptr);

	// A long single line.
	const std::string big(1 << 20, 'q');
	Load("notes/big.txt", big);
	Type({Ctrl('s')});
	EXPECT_EQ(host.ReadOutputFile("notes/big.txt"), big);
	EXPECT_EQ(Status(), "Saved notes/big.txt");
}

// Without a file the window is titled " - Notepad" and Ctrl-S asks for a
// name; a "yes" to the closing question writes through Save As and only
// then closes.
TEST_F(NotepadTest, TextWithoutAFile)
{
	ASSERT_TRUE(UI_LoadNotepadFile(nullptr));
	UINotepad *w = Window();
	EXPECT_EQ(w->getTitle(), " - Notepad");
	EXPECT_EQ(Status(), "Line 1, column 1");
	Type({Ctrl('s')});
	EXPECT_EQ(Status(), "Save As (tab cancels): ");
	Type({9});
	Type("hello");
	EXPECT_EQ(Status(), "Line 1, column 6");

	Type({Ctrl('w')});
	EXPECT_EQ(Status(), "Save ? (yes/no/cancel) y");
	Type({13});
	EXPECT_EQ(Status(), "Save As (tab cancels): ");
	EXPECT_EQ(Window(), w);
	Type({27});  // escape: still open, still unsaved
	EXPECT_EQ(Window(), w);
	EXPECT_TRUE(w->edit->IsChanged());

	Type({Ctrl('w'), 13});
	Type("notes/new.txt");
	Type({13});
	EXPECT_EQ(host.ReadOutputFile("notes/new.txt"), "hello");
	EXPECT_EQ(Window(), nullptr);
}

// Each row starts from a fresh window on four lines and types its keys.
TEST_F(NotepadTest, Prompts)
{
	const char *text = "Alpha beta\nALPHABET\nline three\ngamma alpha";
	struct Case {
		const char *name;
		std::function<void(NotepadTest &)> keys;
		std::string status;
		const char *selection;  // "line,column line,column" of anchor and caret
	} cases[] = {
	    {"goto 3 selects the line", [](NotepadTest &t) { t.Type({Ctrl('g')}), t.Type("3"), t.Type({13}); },
	     "Line 3, column 11", "2,0 2,10"},
	    {"goto 0", [](NotepadTest &t) { t.Type({Ctrl('g')}), t.Type("0"), t.Type({13}); },
	     "Line '0' doesn't exist.", "0,0 0,0"},
	    {"goto past the end", [](NotepadTest &t) { t.Type({Ctrl('g')}), t.Type("5"), t.Type({13}); },
	     "Line '5' doesn't exist.", "0,0 0,0"},
	    {"goto without digits", [](NotepadTest &t) { t.Type({Ctrl('g')}), t.Type("abc"), t.Type({13}); },
	     "Line 'abc' doesn't exist.", "0,0 0,0"},
	    {"goto negative", [](NotepadTest &t) { t.Type({Ctrl('g')}), t.Type("-3"), t.Type({13}); },
	     "Line '-3' doesn't exist.", "0,0 0,0"},
	    {"goto huge", [](NotepadTest &t) { t.Type({Ctrl('g')}), t.Type("99999999999"), t.Type({13}); },
	     "Line '99999999999' doesn't exist.", "0,0 0,0"},
	    {"goto with blanks and sign", [](NotepadTest &t) { t.Type({Ctrl('g')}), t.Type(" +2x"), t.Type({13}); },
	     "Line 2, column 9", "1,0 1,8"},
	    {"empty goto ends the prompt", [](NotepadTest &t) { t.Type({Ctrl('g'), 13}); }, "Line 1, column 1",
	     "0,0 0,0"},
	    {"find in capitals", [](NotepadTest &t) { t.Type({Ctrl('f')}), t.Type("ALPHA"), t.Type({13}); },
	     "Find text (tab cancels): ALPHA", "1,0 1,5"},
	    {"find next", [](NotepadTest &t) { t.Type({Ctrl('f')}), t.Type("alpha"), t.Type({13, 13}); },
	     "Find text (tab cancels): alpha", "3,6 3,11"},
	    {"find wraps", [](NotepadTest &t) { t.Type({Ctrl('f')}), t.Type("alpha"), t.Type({13, 13, 13}); },
	     "Find text (tab cancels): alpha", "0,0 0,5"},
	    {"a single hit is found again", [](NotepadTest &t) { t.Type({Ctrl('f')}), t.Type("three"), t.Type({13, 13}); },
	     "Find text (tab cancels): three", "2,5 2,10"},
	    {"find nothing", [](NotepadTest &t) { t.Type({Ctrl('f')}), t.Type("delta"), t.Type({13}); },
	     "Text: 'delta' could not be found.", "0,0 0,0"},
	    {"find starts with the last search",
	     [](NotepadTest &t) { t.Type({Ctrl('f')}), t.Type("beta"), t.Type({13, 9, Ctrl('f')}); },
	     "Find text (tab cancels): beta", "0,6 0,10"},
	    {"a 1 KB search", [](NotepadTest &t) { t.Type({Ctrl('f')}), t.Type(std::string(1024, 'z')), t.Type({13}); },
	     "Text: '" + std::string(1024, 'z') + "' could not be found.", "0,0 0,0"},
	    {"backspace at an empty prompt", [](NotepadTest &t) { t.Type({Ctrl('g'), 8, 8, 200, 10}); },
	     "Goto line (tab cancels): ", "0,0 0,0"},
	    {"backspace edits the prompt", [](NotepadTest &t) { t.Type({Ctrl('g')}), t.Type("12"), t.Type({8}); },
	     "Goto line (tab cancels): 1", "0,0 0,0"},
	    {"a shortcut switches prompts", [](NotepadTest &t) { t.Type({Ctrl('g'), Ctrl('a')}); },
	     "Save As (tab cancels): ", "0,0 0,0"},
	    {"tab cancels", [](NotepadTest &t) { t.Type({Ctrl('g'), 9}); }, "Line 1, column 1", "0,0 0,0"},
	};
	for (const Case &c : cases) {
		UINotepad *w = Load("notes/p.txt", text);
		c.keys(*this);
		EXPECT_EQ(Status(), c.status) << c.name;
		const auto &a = w->edit->selectionStart;
		const auto &e = w->edit->selectionEnd;
		EXPECT_EQ(std::to_string(a.line) + "," + std::to_string(a.column) + " " + std::to_string(e.line) + "," +
		              std::to_string(e.column),
		          c.selection)
		    << c.name;
		delete w;
	}
}

// A message shows for 3000 ms and typing goes to the text meanwhile; a
// click ends a prompt but not a message.
TEST_F(NotepadTest, MessagesAndClicks)
{
	UINotepad *w = Load("notes/m.txt", "abc");
	host.SetTime(1000);
	Type({Ctrl('g')});
	Type("0");
	const int shown = uid.time;
	uWinMan.CharEvent(13);
	Type("z");
	EXPECT_EQ(Text(), "zabc");
	host.SetTime(shown + 3000);
	EXPECT_EQ(Status(), "Line '0' doesn't exist.");
	host.SetTime(shown + 3001);
	EXPECT_EQ(Status(), "Line 1, column 2");

	Type({Ctrl('f')});
	const UIRect2D edit = w->edit->screenFrame;
	host.UIFrame(uid.time + 10, (int)edit.x + 30, (int)edit.y + 5, 0);
	host.UIFrame(uid.time + 10, (int)edit.x + 30, (int)edit.y + 5, UI_MOUSE_LEFT);
	host.UIFrame(uid.time + 10, (int)edit.x + 30, (int)edit.y + 5, 0);
	EXPECT_EQ(w->state, NOTEPAD_NORMAL);
	w->TimeMessage("note", 3000);
	host.UIFrame(uid.time + 10, (int)edit.x + 30, (int)edit.y + 5, UI_MOUSE_LEFT);
	host.UIFrame(uid.time + 10, (int)edit.x + 30, (int)edit.y + 5, 0);
	EXPECT_EQ(Status(), "note");
	delete w;
}

// The closing question for a changed text: Enter saves and closes, 'n'
// closes without saving, tab cancels, any other answer keeps the window.
TEST_F(NotepadTest, CloseConfirm)
{
	struct Case {
		std::initializer_list<int> answer;
		bool open;
		const char *written;
	} cases[] = {
	    {{13}, false, "xabc"},
	    {{'n', 13}, false, "<missing>"},
	    {{'N', 13}, false, "<missing>"},
	    {{9}, true, "<missing>"},
	    {{'q', 13}, true, "<missing>"},
	    {{'y', 'q', 13}, true, "<missing>"},
	};
	int n = 0;
	for (const Case &c : cases) {
		const std::string file = "notes/c" + std::to_string(n++) + ".txt";
		UINotepad *w = Load(file.c_str(), "abc");
		const mSafePtr<UINotepad> ref(w);
		Type("x");
		Type({Ctrl('w')});
		EXPECT_EQ(Status(), "Save " + file + "? (yes/no/cancel) y");
		Type(c.answer);
		EXPECT_EQ(bool(ref), c.open) << file;
		EXPECT_EQ(host.ReadOutputFile(file), c.written) << file;
		if (ref) {
			EXPECT_EQ(Status(), "Line 1, column 2") << file;
			delete ref.Pointer();
		}
	}
	// An unchanged text closes at once.
	Load("notes/c.txt", "abc");
	Type({Ctrl('w')});
	EXPECT_EQ(Window(), nullptr);
}

// Names the file system refuses to write keep the text and its changed
// mark, say so, and leave the next close asking; nothing lands outside the
// game folder.
TEST_F(NotepadTest, RefusedSaveAsNames)
{
	const std::string longName(300, 'n');
	for (const std::string name : {"../x", "/x", "a::b", longName.c_str()}) {
		UINotepad *w = Load("notes/s.txt", "abc");
		Type("x");
		Type({Ctrl('a')});
		Type(name);
		Type({13});
		EXPECT_EQ(Status(), "Couldn't save " + name) << name;
		EXPECT_TRUE(w->edit->IsChanged()) << name;
		EXPECT_EQ(Text(), "xabc");
		Type({Ctrl('w')});
		EXPECT_EQ(w->state, NOTEPAD_CLOSECONFIRM) << name;
		Type({13});  // yes: the save fails again, so the window stays
		EXPECT_EQ(Window(), w) << name;
		delete w;
	}
	EXPECT_EQ(host.ReadOutputFile("../x"), "<missing>");
	EXPECT_EQ(host.ReadOutputFile("x"), "<missing>");

	// An empty name writes nothing and keeps the old one.
	UINotepad *w = Load("notes/s.txt", "abc");
	Type({Ctrl('a'), 13});
	EXPECT_EQ(w->fileName, "notes/s.txt");
	EXPECT_EQ(Status(), "Line 1, column 1");
	delete w;
}

// Ctrl-O asks the picker in the current file's name; what it delivers is
// opened, dropping unsaved changes; a file that cannot be read changes
// nothing.
TEST_F(NotepadTest, OpenThroughThePicker)
{
	host.WriteGameFile("notes/b.txt", "bee");
	UINotepad *w = Load("notes/a.txt", "ay");
	Type("x");
	Type({Ctrl('o')});
	EXPECT_EQ(host.picks, Lines{"notes/a.txt openfile"});
	EXPECT_EQ(host.pickTarget.Pointer(), w);
	uitest::Send(host.pickTarget, "openfile", {"notes/missing.txt"});
	EXPECT_EQ(Text(), "xay");
	host.ClearPrinted();
	uitest::Send(host.pickTarget, "openfile", {});
	EXPECT_NE(host.Printed().find("Index 1 out of range."), std::string::npos);
	EXPECT_EQ(w->fileName, "notes/a.txt");
	uitest::Send(host.pickTarget, "openfile", {"notes/b.txt"});
	EXPECT_EQ(Text(), "bee");
	EXPECT_EQ(w->getTitle(), "notes/b.txt - Notepad");
	EXPECT_FALSE(w->edit->IsChanged());
	delete w;
}

// The menus are built on the bar and their items act on the window; the
// layout follows the window's size.
TEST_F(NotepadTest, MenusAndLayout)
{
	UINotepad *w = Load("notes/l.txt", "abc\ndef");
	ASSERT_EQ(w->menu->pulldowns.NumObjects(), 2);
	EXPECT_EQ(w->menu->pulldowns.ObjectAt(1)->title, "File");
	EXPECT_EQ(w->menu->pulldowns.ObjectAt(1)->items.NumObjects(), 5);
	EXPECT_EQ(w->menu->pulldowns.ObjectAt(2)->items.ObjectAt(6)->title, "Go to line... (Ctrl-G)");
	EXPECT_EQ(uitest::Rect(w->menu->getFrame()), "0 0 446 18");
	EXPECT_EQ(uitest::Rect(w->edit->getFrame()), "0 18 446 240");
	EXPECT_EQ(uitest::Rect(w->statusBar->getFrame()), "0 258 446 20");
	w->setSize(UISize2D(300, 200));
	EXPECT_EQ(uitest::Rect(w->edit->getFrame()), "0 18 296 140");
	EXPECT_EQ(w->edit->vertScroll->getPageHeight(), 10);

	// Edit > Find by press, drag and release on the bar.
	const UIRect2D bar = w->menu->screenFrame;
	const int x = (int)bar.x + 36 + 10;  // inside "Edit", right of "File"
	const int y = (int)bar.y + 5;
	host.UIFrame(uid.time + 10, x, y, 0);
	host.UIFrame(uid.time + 10, x, y, UI_MOUSE_LEFT);
	ASSERT_TRUE(w->menu->popup);
	const UIRect2D popup = w->menu->popup->screenFrame;
	const int findY = (int)popup.y + 4 + 3 * 14 + 8 + 5;
	host.UIFrame(uid.time + 10, x, findY, UI_MOUSE_LEFT);
	host.UIFrame(uid.time + 10, x, findY, 0);
	EXPECT_EQ(Status(), "Find text (tab cancels): ");

	// Ctrl-C, Ctrl-X and Ctrl-V through the clipboard stubs: the cut text
	// is gone and nothing comes back.
	Type({9, Ctrl('g'), '2', 13, Ctrl('x'), Ctrl('v')});
	EXPECT_EQ(Text(), "abc\n");
	EXPECT_TRUE(w->edit->IsChanged());
	delete w;
}
