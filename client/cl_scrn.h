// The screen: the frame drawn once per client frame, the debug graph, the
// low-frame-rate warning, and the game view, a widget of the UI tree that
// asks the client-game module for the world and draws the 2D layers above it.
#pragma once

#include "common/str.h"
#include "ui/uwidget.h"

class UIReggedMaterial;

class View3D : public UIWidget {
	CLASS_PROTOTYPE(View3D);

public:
	float printTime = 0;   // milliseconds the current print still shows; 0 = none
	float printAlpha = 0;  // intensity factor of the print
	str printText;
	UIReggedMaterial *printMaterial = nullptr;  // a centre print's picture
	int locationPrint = 0;                      // 1 location print, 0 centre print
	int locationX = -1;                         // 640 x 480 grid, -1 centred on the axis
	int locationY = -1;
	int letterboxActive = 0;

	View3D();

	void Draw() override;
	void FrameInitialized() override;
	virtual void Pressed(mEvent *ev);

	void OnActivate(mEvent *ev);
	void OnDeactivate(mEvent *ev);

	void UpdateCenterPrint(const char *text, float alpha);
	void UpdateLocationPrint(int x, int y, const char *text, float alpha);
	int LetterboxActive() const { return letterboxActive; }

private:
	void DrawFades();
	void DrawLetterbox();
	void DrawFPS();
	void DrawPrint();
	// The print's intensity at its current time, 0..1.
	float PrintIntensity() const;
};

void SCR_Init(void);
void UpdateStereoSide(int side);
void SCR_DrawScreenField(void);
void SCR_DrawDebugGraph(void);
// The stereo side being drawn (0 mono, 1 left, 2 right).
extern int scr_stereoSide;

// The UI host that owns the view.
#include "client/cl_ui.h"
