// The window manager: the root of the widget tree, keeper of the keyboard
// focus and of the registry of the library's shaders.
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

class UIWindowManager : public UIWidget {
	CLASS_PROTOTYPE(UIWindowManager);

public:
	UIWidget *activeControl = nullptr;
	Container<UIReggedMaterial *> materials;  // owned
	bool dead = false;

	UIWindowManager();
	~UIWindowManager() override;

	void Shutdown() override;

	UIWidget *ActiveControl() const { return activeControl; }
	void ActivateControl(UIWidget *w);
	void DeactivateCurrentControl();
	void DeactivateCurrentSmart();

	UIReggedMaterial *RegisterShader(const str &shaderName);
	bool IsDead() const { return dead; }

private:
	void ForgetMaterials();
};

extern UIWindowManager uWinMan;

// Whether the window manager's destruction has begun. Widgets ask this and
// not uWinMan itself, which from then on is no longer a whole window manager.
bool UI_WindowManagerDead();
