// A one-line text entry of at most 255 characters, normally a view of a
// cvar: every edit writes the cvar, every frame reads it back. Enter hands
// the text to the command handler and stuffs the link command with it.
// Layouts make it with the type word "Field".
#pragma once

#include "ui/uwidget.h"

#define EDITFIELD_LENGTH 256  // the buffer, its ending zero included

class EditField {
public:
	char buffer[EDITFIELD_LENGTH];
	int cursor;

	EditField();

	int Length() const;
};

class UIField : public UIWidget {
	CLASS_PROTOTYPE(UIField);

public:
	EditField edit;

	UIField();

	void Draw() override;
	bool KeyEvent(int key, unsigned time) override;
	void CharEvent(int ch) override;
	void UpdateData() override;

private:
	void WriteCvar();
	void Insert(char ch);
	void RemoveAt(int index);
	int FirstVisible(float width) const;
};
