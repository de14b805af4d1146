// The spinner list of option menus: one item of a fixed list shown between
// two arrow buttons; stepping writes the item's value to the linked cvar and
// stuffs the link command with it. Layouts make it with the type word "List".
#pragma once

#include "ui/uwidget.h"

class UIReggedMaterial;

class UIListItem {
public:
	str value;  // written to the cvar and compared with it
	str text;   // shown; the value when empty

	UIListItem(const str &v, const str &t) : value(v), text(t) {}
};

class UIList : public UIWidget {
	CLASS_PROTOTYPE(UIList);

public:
	Container<UIListItem *> items;  // owned
	int currentItem = 0;            // 1-based; 0 for none
	float arrowWidth = 15;
	UIRect2D leftArrowRect;  // screen coordinates
	UIRect2D rightArrowRect;
	UIReggedMaterial *leftArrowMaterial = nullptr;
	UIReggedMaterial *rightArrowMaterial = nullptr;
	bool leftPressed = false;
	bool rightPressed = false;

	UIList();
	~UIList() override;

	void Draw() override;
	void FrameInitialized() override;
	bool KeyEvent(int key, unsigned time) override;
	void CharEvent(int ch) override;
	void UpdateData() override;
	void UpdateUIElement() override;

	void AddItem(str value, str text);
	void ScrollNext();
	void ScrollPrev();

	void Pressed(mEvent *ev);
	void Released(mEvent *ev);
	void LayoutAddListItem(mEvent *ev);

private:
	void DrawArrow(float x, bool pressed, UIReggedMaterial *material);
};
