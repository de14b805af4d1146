// The window manager: the root of the widget tree and the only way input
// reaches the widgets and the tree reaches the screen. It turns the pointer
// into mouse events, keeps the keyboard focus, the cursor, the registry of
// the library's shaders and the table of bindable commands.
#pragma once

#include "ui/ui_public.h"
#include "ui/uwidget.h"

// One registered shader. Entries live until the window manager shuts down;
// widgets keep plain pointers to them.
class UIReggedMaterial {
public:
	str name;
	refHandle_t handle = 0;
};

// One bindable command and the keys the binding widgets show for it.
class Binding {
public:
	str command;
	int key1 = -1;  // primary key, -1 for none
	int key2 = -1;  // secondary key
};

// Every mouse event carries "xpos ypos buttons": the pointer in screen
// pixels and the buttons held now.
extern mEvent W_MouseExited;
extern mEvent W_MouseEntered;
extern mEvent W_LeftMouseDragged;
extern mEvent W_RightMouseDragged;
extern mEvent W_CenterMouseDragged;
extern mEvent W_MouseMoved;
extern mEvent W_LeftMouseDown;
extern mEvent W_LeftMouseUp;
extern mEvent W_RightMouseDown;
extern mEvent W_RightMouseUp;
extern mEvent W_CenterMouseDown;
extern mEvent W_CenterMouseUp;
extern mEvent W_AnyMouseDown;
extern mEvent W_AnyMouseUp;

class UIWindowManager : public UIWidget {
	CLASS_PROTOTYPE(UIWindowManager);

public:
	int lastButtons = 0;
	UIPoint2D lastMousePos;
	mSafePtr<UIWidget> lastResponder;
	mSafePtr<UIWidget> firstResponder;  // the window manager itself: no capture
	UIWidget *activeControl = nullptr;
	UIWidget *backgroundWidget = nullptr;
	UIReggedMaterial *cursorMaterial = nullptr;
	str cursorName;
	bool cursorVisible = true;
	Container<UIReggedMaterial *> materials;  // owned
	bool dead = false;
	UIWidget *bindWidget = nullptr;
	Container<Binding *> bindings;  // owned

	UIWindowManager();
	~UIWindowManager() override;

	void Shutdown() override;
	bool KeyEvent(int key, unsigned time) override;
	void CharEvent(int ch) override;

	void Init(const UIRect2D &screen, const char *fontName);
	void setBackgroundWidget(UIWidget *w);

	// Input.
	void ServiceEvents();
	void ViewEvent(UIWidget *w, mEvent &event, const UIPoint2D &p, int buttons);
	UIWidget *getResponder(const UIPoint2D &p);
	void setFirstResponder(UIWidget *w);
	UIWidget *getFirstResponder() const;

	// Focus.
	UIWidget *ActiveControl() const { return activeControl; }
	void ActivateControl(UIWidget *w);
	void DeactivateCurrentControl();
	void DeactivateCurrentSmart();
	UIWidget *FindNextControl(UIWidget *w);
	UIWidget *FindPrevControl(UIWidget *w);

	// Drawing and the cursor.
	void UpdateViews();
	void setCursor(const char *shaderName);
	void showCursor(bool show) { cursorVisible = show; }

	// The shader registry.
	UIReggedMaterial *RegisterShader(const str &shaderName);
	void RefreshShader(const str &shaderName);
	void RegisterShadersFromList();

	// Bindable commands; indexes count from 1.
	int AddBinding(str command);
	str GetKeyStringForCommand(str command, int index, int secondary, int *key1, int *key2);
	void BindKeyToCommand(str command, int key, int index, int secondary);

	// Deletes every menu, then makes a hidden one of each top-level container.
	void CreateMenus();

	bool IsDead() const { return dead; }
	UIWidget *BindActive() const { return bindWidget; }
	void SetBindActive(UIWidget *w) { bindWidget = w; }

private:
	void ForgetMaterials();
	void ForgetBindings();
	UIWidget *Background() const;
	UIWidget *TopLevelOf(UIWidget *w) const;
	void CycleWindows();
	Binding *BindingAt(int index) const;
	void DrawCursor();
};

extern UIWindowManager uWinMan;

// Whether the window manager's destruction has begun. Widgets ask this and
// not uWinMan itself, which from then on is no longer a whole window manager.
bool UI_WindowManagerDead();
