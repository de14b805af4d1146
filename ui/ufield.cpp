/*
 * Edits one line of text at a cursor and keeps it in step with a linked cvar. Key and character
 * events change the buffer and write the cvar at once; Draw first reads the cvar back, then picks
 * the first visible character and prints the text and caret. The cursor must stay between 0 and
 * the text length, because Insert and RemoveAt use it as an offset without a check of their own.
 */
#include "ui/ufield.h"

#include <algorithm>
#include <cstring>

#include "client/keycodes.h"
#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/uwinman.h"

ResponseDef<mClass> UIField::Responses[] = {
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIField, "UIField", "UIWidget", nullptr)

// The control characters of pasting and copying; no clipboard is offered.
static constexpr int CHAR_PASTE = 22;
static constexpr int CHAR_COPY = 3;
static constexpr int CHAR_BACKSPACE = 8;
static constexpr int CHAR_LINE_START = 1;
static constexpr int CHAR_LINE_END = 5;
// The caret is shown and hidden this many milliseconds in turn.
static constexpr int CARET_BLINK_MSEC = 250;

EditField::EditField() : buffer(), cursor(0)
{
}

int EditField::Length() const
{
	return (int)strlen(buffer);
}

UIField::UIField()
{
	AllowActivate(true);
}

// Has to follow each change of the buffer: the next UpdateData copies the cvar over it and would
// undo an edit not written. Without a linked cvar the buffer alone holds the text.
void UIField::WriteCvar()
{
	if (linkCvarName.length()) {
		uii.UI_Cvar_Set(linkCvarName.c_str(), edit.buffer);
	}
}

// The cvar is the field's real content; a cursor past its end follows it.
void UIField::UpdateData()
{
	if (!linkCvarName.length()) {
		return;
	}
	const char *value = uii.CvarGetForUI(linkCvarName.c_str(), "");
	snprintf(edit.buffer, sizeof(edit.buffer), "%s", value ? value : "");
	edit.cursor = std::min(edit.cursor, edit.Length());
}

void UIField::Insert(char ch)
{
	const int length = edit.Length();
	// A full field of 255 characters drops further input and leaves the cursor where it is.
	if (length >= EDITFIELD_LENGTH - 1) {
		return;
	}
	// The count includes the ending zero: in "abc" with the cursor at 1, the three bytes 'b', 'c'
	// and zero move up.
	memmove(edit.buffer + edit.cursor + 1, edit.buffer + edit.cursor, (size_t)(length - edit.cursor + 1));
	edit.buffer[edit.cursor++] = ch;
	WriteCvar();
}

void UIField::RemoveAt(int index)
{
	// The index must lie before the ending zero. Removing index 1 of "abc" moves two bytes, 'c'
	// and the zero.
	memmove(edit.buffer + index, edit.buffer + index + 1, strlen(edit.buffer + index));
	WriteCvar();
}

void UIField::CharEvent(int ch)
{
	switch (ch) {
	case CHAR_PASTE:
	case CHAR_COPY:
		return;
	case CHAR_BACKSPACE:
		if (edit.cursor > 0) {
			// Stepping back first makes the cursor the index of the character to remove, and
			// leaves it where the text closes up.
			edit.cursor--;
			RemoveAt(edit.cursor);
		}
		return;
	case CHAR_LINE_START:
		edit.cursor = 0;
		return;
	case CHAR_LINE_END:
		edit.cursor = edit.Length();
		return;
	default:
		break;
	}
	if (ch >= 32) {
		Insert((char)ch);
	}
}

bool UIField::KeyEvent(int key, unsigned)
{
	const bool ctrl = uii.IsKeyDown(K_CTRL);
	if (key == 'l' && ctrl) {
		return true;
	}
	if (key == K_ENTER || key == K_KP_ENTER) {
		// Written first, so that the cvar holds the text by the time the handler or the command
		// runs.
		WriteCvar();
		const str text(edit.buffer);
		if (commandHandler) {
			commandHandler((text + "\n").c_str(), nullptr);
		}
		if (linkCommand.length()) {
			// A link command "say" and the text "hi" give "say hi" and a newline. This runs in
			// addition to the handler, and the text stays in the field.
			uii.Cbuf_AddText((linkCommand + " " + text + "\n").c_str());
		}
		return true;
	}
	if ((key == K_INS || key == K_KP_INS) && uii.IsKeyDown(K_SHIFT)) {
		return true;
	}
	switch (key) {
	case K_DEL:
		if (edit.cursor < edit.Length()) {
			RemoveAt(edit.cursor);
		}
		return true;
	case K_RIGHTARROW:
		if (edit.cursor < edit.Length()) {
			edit.cursor++;
		}
		return true;
	case K_LEFTARROW:
		if (edit.cursor > 0) {
			edit.cursor--;
		}
		return true;
	case K_HOME:
		edit.cursor = 0;
		return true;
	case K_END:
		edit.cursor = edit.Length();
		return true;
	case K_INS:
		return true;
	default:
		break;
	}
	if (ctrl && (key == 'a' || key == 'A')) {
		edit.cursor = 0;
		return true;
	}
	if (ctrl && (key == 'e' || key == 'E')) {
		edit.cursor = edit.Length();
		return true;
	}
	return false;
}

// The first character shown: a text wider than the field scrolls so that
// its end and the caret fit, unless the cursor sits nearer the start than
// the overflow, when the display starts at the cursor.
int UIField::FirstVisible(float width) const
{
	const char *text = edit.buffer;
	const int length = edit.Length();
	const float textRight = indent + (float)font->getWidth(text, -1);
	if (width >= textRight) {
		return 0;
	}
	// With width 100, indent 5 and ten characters of 12, the text ends at 125 and overflows by 25.
	// A cursor at 1 has 12 before it, so the display starts at 1; a cursor at the end with a caret
	// 4 wide leaves room for seven characters, so it starts at 3.
	const float overflow = textRight - width;
	if ((float)font->getWidth(text, edit.cursor) < overflow) {
		return edit.cursor;
	}
	const float caret = edit.cursor == length ? (float)font->getWidth("|", -1) : 0;
	for (int start = 0; start < length; start++) {
		if (indent + (float)font->getWidth(text + start, -1) + caret <= width) {
			return start;
		}
	}
	return length;
}

void UIField::Draw()
{
	UpdateData();
	if (!font) {
		return;
	}
	const float width = frame.width;
	const float height = frame.height;
	const int start = FirstVisible(width);
	float caretX = indent - 1;
	for (int i = start; i < edit.cursor; i++) {
		caretX += (float)font->getCharWidth(edit.buffer[i]);
	}
	caretX = std::min(caretX, width);
	const float line = (float)font->getHeight();
	const float room = height - line;
	// Text sits verticalIndent above the bottom edge, or is centred if that would leave less than
	// the same gap above it. With 4 spare, an indent of 1 gives y 3 and an indent of 4 gives y 2.
	const float y = (float)UI_Truncate(room >= 2 * verticalIndent ? room - verticalIndent : room * 0.5f);
	font->setColor(foregroundColor);
	font->Print(indent, y, edit.buffer + start, -1);
	if (IsActive() && (uid.time / CARET_BLINK_MSEC) % 2) {
		font->Print(caretX, y, "|", -1);
	}
}
