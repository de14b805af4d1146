// A horizontal slider for a number between a minimum and a maximum, a view
// of a linked cvar or command: arrows step the value (repeating while held),
// the thumb is dragged or the track clicked, the arrow keys step it.
// Layouts make it with the type word "Slider".
#pragma once

#include "ui/uwidget.h"

class UIReggedMaterial;

extern mEvent EV_Layout_Range;
extern mEvent EV_Layout_SliderType;
extern mEvent EV_Layout_SliderStep;
extern mEvent EV_Layout_SliderThumbShader;
extern mEvent EV_Layout_SliderLeftShader;
extern mEvent EV_Layout_SliderRightShader;
extern mEvent EV_Slider_AutoIncrement;
extern mEvent EV_Slider_AutoDecrement;

typedef enum {
	SLIDER_FLOAT,
	SLIDER_INTEGER
} slidertype_t;

class UISlider : public UIWidget {
	CLASS_PROTOTYPE(UISlider);

public:
	bool initialized = false;
	float minValue = 0;
	float maxValue = 100;
	int thumbMinX = 0;  // screen x of the thumb centre at the minimum
	int thumbMaxX = 0;
	int arrowWidth = 15;
	float value = 0;
	float savedValue = 0;  // when the current thumb drag began
	float thumbWidth = 10;
	UIRect2D leftArrowRect;  // screen coordinates
	UIRect2D rightArrowRect;
	slidertype_t sliderType = SLIDER_INTEGER;
	float step = 1;
	bool leftPressed = false;
	bool rightPressed = false;
	bool thumbDragging = false;
	UIReggedMaterial *leftMaterial = nullptr;
	UIReggedMaterial *rightMaterial = nullptr;
	UIReggedMaterial *thumbMaterial = nullptr;
	UIReggedMaterial *leftPressedMaterial = nullptr;
	UIReggedMaterial *rightPressedMaterial = nullptr;
	UIReggedMaterial *thumbPressedMaterial = nullptr;

	UISlider();

	void Draw() override;
	void FrameInitialized() override;
	bool KeyEvent(int key, unsigned time) override;
	void UpdateData() override;
	void UpdateUIElement() override;

	void setType(slidertype_t t) { sliderType = t; }
	void setRange(float min, float max);
	void setStep(float s) { step = s; }
	void Increment();
	void Decrement();

	void Pressed(mEvent *ev);
	void MouseDragged(mEvent *ev);
	void Released(mEvent *ev);
	void MouseExited(mEvent *ev);
	void MouseEntered(mEvent *ev);
	void AutoIncrement(mEvent *ev);
	void AutoDecrement(mEvent *ev);
	void LayoutSetRange(mEvent *ev);
	void LayoutSetType(mEvent *ev);
	void LayoutSetStep(mEvent *ev);
	void LayoutThumbShader(mEvent *ev);
	void LayoutLeftShader(mEvent *ev);
	void LayoutRightShader(mEvent *ev);

private:
	void PressAt(float x, float y);
	float ValueFromX(float x) const;
	void Limit();
	void ClearFlags();
	void Repeat(bool increase);
	int ShaderPair(mEvent *ev, UIReggedMaterial **normal, UIReggedMaterial **pressed);
	void DrawArrow(float x, bool held, UIReggedMaterial *normal, UIReggedMaterial *pressed);
};
