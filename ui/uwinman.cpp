#include "ui/uwinman.h"

#include "ui/ui_main.h"

ResponseDef<mClass> UIWindowManager::Responses[] = {
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIWindowManager, "UIWindowManager", "UIWidget", nullptr)

UIWindowManager uWinMan;

static bool windowManagerDead;

bool UI_WindowManagerDead()
{
	return windowManagerDead;
}

UIWindowManager::UIWindowManager()
{
	borderStyle = BORDERSTYLE_NONE;
}

// Widgets stop signalling from here on: their listeners may already be gone
// at program exit.
UIWindowManager::~UIWindowManager()
{
	dead = true;
	windowManagerDead = true;
	ForgetMaterials();
}

void UIWindowManager::ForgetMaterials()
{
	for (int i = 1; i <= materials.NumObjects(); i++) {
		delete materials.ObjectAt(i);
	}
	materials.FreeObjectList();
}

void UIWindowManager::Shutdown()
{
	ForgetMaterials();
	UIWidget::Shutdown();
}

// Giving the focus belongs to the pointer and key dispatch, which the
// library does not have yet.
void UIWindowManager::ActivateControl(UIWidget *)
{
}

void UIWindowManager::DeactivateCurrentControl()
{
	UIWidget *old = activeControl;
	if (!old) {
		return;
	}
	activeControl = nullptr;
	old->SendSignal(W_Deactivated);
}

// Handing the focus on to a neighbour needs the focus rules of the input
// dispatch; until then the focus is only taken away, so no pointer to a
// hidden or dying widget stays behind.
void UIWindowManager::DeactivateCurrentSmart()
{
	DeactivateCurrentControl();
}

UIReggedMaterial *UIWindowManager::RegisterShader(const str &shaderName)
{
	for (int i = 1; i <= materials.NumObjects(); i++) {
		UIReggedMaterial *m = materials.ObjectAt(i);
		if (m->name == shaderName) {
			return m;
		}
	}
	UIReggedMaterial *m = new UIReggedMaterial;
	m->name = shaderName;
	m->handle = uii.RegisterShaderNoMip(shaderName.c_str());
	materials.AddObject(m);
	return m;
}
