/*
 * Turns mouse, key and timer events into a number and publishes it to a linked cvar and a linked
 * command. PressAt, MouseDragged, Repeat and KeyEvent change value by a step or by pointer
 * position, and UpdateData sends it out. Draw goes the other way: it reads the cvar back through
 * UpdateUIElement before placing the thumb, so a linked cvar overrides what value held. Hit tests
 * use the screen rectangles computed by FrameInitialized, while drawing uses coordinates relative
 * to the widget. The pressed and dragging flags carry a press from one event to the next.
 */
#include "ui/uslider.h"

#include <cstdio>

#include "client/keycodes.h"
#include "ui/ui_main.h"
#include "ui/uwinman.h"

mEvent EV_Layout_Range("setrange", EVFLAG_DEFAULT, "ff", "min max", "Used to set the range of a slider");
mEvent EV_Layout_SliderType("slidertype", EVFLAG_DEFAULT, "s", "sliderType(float|integer)",
                            "Set the slider type to be floating point or integral");
mEvent EV_Layout_SliderStep("stepsize", EVFLAG_DEFAULT, "f", "stepsize", "Set the step size of the slider");
mEvent EV_Layout_SliderThumbShader("thumbshader", EVFLAG_DEFAULT, "sS", "shader depressed_shader",
                                   "Set the shader of the slider's thumb");
mEvent EV_Layout_SliderLeftShader("leftshader", EVFLAG_DEFAULT, "sS", "shader depressed_shader",
                                  "Set the shader of the slider's left arrow");
mEvent EV_Layout_SliderRightShader("rightshader", EVFLAG_DEFAULT, "sS", "shader depressed_shader",
                                   "Set the shader of the slider's right arrow");
// The slider posts these two to itself while an arrow is held; both end up in Repeat.
mEvent EV_Slider_AutoIncrement("autoinc", EVFLAG_DEFAULT, nullptr, nullptr, "Used to auto increment the slider");
mEvent EV_Slider_AutoDecrement("autodec", EVFLAG_DEFAULT, nullptr, nullptr, "Used to auto decrement the slider");

ResponseDef<mClass> UISlider::Responses[] = {
	{&W_LeftMouseDown, MResponse(&UISlider::Pressed)},
	{&W_LeftMouseDragged, MResponse(&UISlider::MouseDragged)},
	{&W_LeftMouseUp, MResponse(&UISlider::Released)},
	{&W_MouseExited, MResponse(&UISlider::MouseExited)},
	{&W_MouseEntered, MResponse(&UISlider::MouseEntered)},
	{&EV_Slider_AutoIncrement, MResponse(&UISlider::AutoIncrement)},
	{&EV_Slider_AutoDecrement, MResponse(&UISlider::AutoDecrement)},
	{&EV_Layout_Range, MResponse(&UISlider::LayoutSetRange)},
	{&EV_Layout_SliderType, MResponse(&UISlider::LayoutSetType)},
	{&EV_Layout_SliderStep, MResponse(&UISlider::LayoutSetStep)},
	{&EV_Layout_SliderThumbShader, MResponse(&UISlider::LayoutThumbShader)},
	{&EV_Layout_SliderLeftShader, MResponse(&UISlider::LayoutLeftShader)},
	{&EV_Layout_SliderRightShader, MResponse(&UISlider::LayoutRightShader)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UISlider, "UISlider", "UIWidget", nullptr)

// A held arrow steps at once, again after the first delay, then at the
// shorter one.
static constexpr float FIRST_REPEAT = 0.2f;
static constexpr float NEXT_REPEAT = 0.1f;

UISlider::UISlider()
{
	// Default images, which the layout shader events replace in pairs. Their widths are not read
	// here, so arrowWidth and thumbWidth keep their initial 15 and 10 until such an event arrives.
	leftMaterial = uWinMan.RegisterShader("textures/menu/arrow_left");
	rightMaterial = uWinMan.RegisterShader("textures/menu/arrow_right");
	thumbMaterial = uWinMan.RegisterShader("textures/menu/slider_thumb");
	leftPressedMaterial = uWinMan.RegisterShader("textures/menu/arrow_left_sel");
	rightPressedMaterial = uWinMan.RegisterShader("textures/menu/arrow_right_sel");
	thumbPressedMaterial = uWinMan.RegisterShader("textures/menu/slider_thumb_sel");
	AllowActivate(true);
}

// Stores the limits and leaves value alone, even outside them. The next step brings it into range
// through Limit; until then Draw clamps just the thumb's position.
void UISlider::setRange(float min, float max)
{
	minValue = min;
	maxValue = max;
}

void UISlider::FrameInitialized()
{
	const float x = clipRect.x;
	const float y = clipRect.y;
	const float a = (float)arrowWidth;
	leftArrowRect = UIRect2D(x, y, a, frame.height);
	rightArrowRect = UIRect2D(x + clipRect.width - a, y, a, frame.height);
	// The thumb's centre stays half its width clear of the arrows. With x 100, a frame 200 wide,
	// arrows of 15 and a thumb of 10, it runs from 100 + 15 + 5 = 120 to 100 + 200 - 15 - 5 = 280.
	thumbMinX = UI_Truncate((double)x + a + thumbWidth / 2);
	thumbMaxX = UI_Truncate((double)x + frame.width - a - thumbWidth / 2);
}

// Not snapped to the step. Outside the thumb's range (also when the range
// is empty) the value is an end of the slider's range.
float UISlider::ValueFromX(float x) const
{
	if (x <= (float)thumbMinX) {
		return minValue;
	}
	if (x >= (float)thumbMaxX) {
		return maxValue;
	}
	// A number that passed both tests lies strictly between the ends, so span is above zero. With
	// the centre running from 120 to 280 and a range of 0 to 100, x = 200 gives 80 / 160 * 100 =
	// 50.
	const float span = (float)thumbMaxX - (float)thumbMinX;
	return minValue + (x - (float)thumbMinX) / span * (maxValue - minValue);
}

void UISlider::Limit()
{
	// The negated comparison also catches a NaN, which fails >= and so becomes minValue.
	if (!(value >= minValue)) {
		value = minValue;
	} else if (value > maxValue) {
		value = maxValue;
	}
}

void UISlider::Increment()
{
	// Overshooting lands on the end: 95 plus a step of 10 gives 100 when the maximum is 100.
	// UpdateData runs even if the value did not change, so the link command is issued again at the
	// end of the range.
	value += step;
	Limit();
	UpdateData();
}

void UISlider::Decrement()
{
	value -= step;
	Limit();
	UpdateData();
}

// Cvar texts such as "nan" or "1e40" reach the truncation: it saturates.
void UISlider::UpdateData()
{
	// An integral slider truncates what it publishes, not value itself: 49.9 goes out as 49, and
	// the fraction is lost once UpdateUIElement reads the cvar back.
	const bool integral = sliderType == SLIDER_INTEGER;
	if (linkCvarName.length()) {
		if (integral) {
			UI_SetCvarInt(linkCvarName.c_str(), UI_Truncate(value));
		} else {
			UI_SetCvarFloat(linkCvarName.c_str(), value);
		}
	}
	if (linkCommand.length()) {
		// "%.3f" of the largest float needs 39 digits, a sign and 4 more.
		char number[64];
		if (integral) {
			snprintf(number, sizeof(number), "%d", UI_Truncate(value));
		} else {
			snprintf(number, sizeof(number), "%.3f", value);
		}
		uii.Cbuf_AddText((linkCommand + " " + number + "\n").c_str());
	}
}

void UISlider::UpdateUIElement()
{
	// Without a linked cvar the value held here is kept. A cvar's number is taken unclamped, so
	// value can lie outside the range after this.
	if (linkCvarName.length()) {
		value = UI_GetCvarFloat(linkCvarName.c_str(), 0);
	}
}

void UISlider::ClearFlags()
{
	leftPressed = false;
	rightPressed = false;
	thumbDragging = false;
}

// Takes screen coordinates, like the arrow rectangles. A point on neither arrow counts as a press
// on the track, whatever its y: the value jumps to the pointer and a drag starts.
void UISlider::PressAt(float x, float y)
{
	const UIPoint2D p(x, y);
	if (leftArrowRect.contains(p)) {
		Decrement();
		leftPressed = true;
		// Released leaves a posted repeat waiting. Without this cancel, a quick second press would
		// start another chain beside it and the value would step too often.
		CancelEventsOfType(EV_Slider_AutoDecrement);
		PostEvent(EV_Slider_AutoDecrement, FIRST_REPEAT);
	} else if (rightArrowRect.contains(p)) {
		Increment();
		rightPressed = true;
		CancelEventsOfType(EV_Slider_AutoIncrement);
		PostEvent(EV_Slider_AutoIncrement, FIRST_REPEAT);
	} else {
		// Saved before the jump, so that MouseExited restores the value from before the press.
		savedValue = value;
		thumbDragging = true;
		value = ValueFromX(x);
		UpdateData();
	}
}

void UISlider::Pressed(mEvent *ev)
{
	PressAt(ev->GetFloat(1), ev->GetFloat(2));
}

// Dragging onto an arrow that is not held presses it.
void UISlider::MouseDragged(mEvent *ev)
{
	const float x = ev->GetFloat(1);
	const float y = ev->GetFloat(2);
	// Tested first, so that pulling the thumb across an arrow does not press the arrow.
	if (thumbDragging) {
		value = ValueFromX(x);
		UpdateData();
	} else if (!leftPressed && leftArrowRect.contains(UIPoint2D(x, y))) {
		PressAt(x, y);
	} else if (!rightPressed && rightArrowRect.contains(UIPoint2D(x, y))) {
		PressAt(x, y);
	}
}

void UISlider::Released(mEvent *)
{
	// A repeat still waiting finds its flag cleared in Repeat and posts no successor.
	ClearFlags();
}

// Leaving during a drag gives the value back.
void UISlider::MouseExited(mEvent *)
{
	if (thumbDragging) {
		value = savedValue;
		UpdateData();
	}
	ClearFlags();
}

void UISlider::MouseEntered(mEvent *ev)
{
	uWinMan.ActivateControl(this);
	// A pointer that enters with the left button already down acts as a press at that point.
	if (ev->GetInteger(3) & UI_MOUSE_LEFT) {
		PressAt(ev->GetFloat(1), ev->GetFloat(2));
	}
}

// A repeat acts only while its arrow is held and the pointer still on it.
void UISlider::Repeat(bool increase)
{
	if (!(increase ? rightPressed : leftPressed)) {
		return;
	}
	// The posted event carries no coordinates, so the current pointer position is taken from uid.
	const UIRect2D &arrow = increase ? rightArrowRect : leftArrowRect;
	if (!arrow.contains(UIPoint2D((float)uid.mouseX, (float)uid.mouseY))) {
		ClearFlags();
		return;
	}
	// Each repeat posts the next one. An arrow held from time 0 steps at 0 and then at about 0.2,
	// 0.3 and 0.4 seconds.
	if (increase) {
		Increment();
		PostEvent(EV_Slider_AutoIncrement, NEXT_REPEAT);
	} else {
		Decrement();
		PostEvent(EV_Slider_AutoDecrement, NEXT_REPEAT);
	}
}

void UISlider::AutoIncrement(mEvent *)
{
	Repeat(true);
}

void UISlider::AutoDecrement(mEvent *)
{
	Repeat(false);
}

bool UISlider::KeyEvent(int key, unsigned)
{
	if (key == K_RIGHTARROW) {
		Increment();
		return true;
	}
	if (key == K_LEFTARROW) {
		Decrement();
		return true;
	}
	return false;
}

/*
==============================================================================
Layout events
==============================================================================
*/

void UISlider::LayoutSetRange(mEvent *ev)
{
	setRange(ev->GetFloat(1), ev->GetFloat(2));
}

void UISlider::LayoutSetType(mEvent *ev)
{
	const str word(ev->GetString(1));
	// icmp gives 0 on a match and ignores letter case. An unknown word leaves the type as it was.
	if (!word.icmp("float")) {
		setType(SLIDER_FLOAT);
	} else if (!word.icmp("integer")) {
		setType(SLIDER_INTEGER);
	}
}

void UISlider::LayoutSetStep(mEvent *ev)
{
	setStep(ev->GetFloat(1));
}

// Registers a material and its pressed form (the same one without a second
// name); gives the width of its image and makes the next drawing lay the
// slider out again.
int UISlider::ShaderPair(mEvent *ev, UIReggedMaterial **normal, UIReggedMaterial **pressed)
{
	*normal = uWinMan.RegisterShader(ev->GetString(1));
	*pressed = ev->NumArgs() >= 2 ? uWinMan.RegisterShader(ev->GetString(2)) : *normal;
	initialized = false;
	return uii.GetShaderWidth((*normal)->handle);
}

void UISlider::LayoutThumbShader(mEvent *ev)
{
	thumbWidth = (float)ShaderPair(ev, &thumbMaterial, &thumbPressedMaterial);
}

void UISlider::LayoutLeftShader(mEvent *ev)
{
	// Both arrows share arrowWidth, so the later of the left and right shader events sets the
	// width of both.
	arrowWidth = ShaderPair(ev, &leftMaterial, &leftPressedMaterial);
}

void UISlider::LayoutRightShader(mEvent *ev)
{
	arrowWidth = ShaderPair(ev, &rightMaterial, &rightPressedMaterial);
}

/*
==============================================================================
Drawing
==============================================================================
*/

void UISlider::DrawArrow(float x, bool held, UIReggedMaterial *normal, UIReggedMaterial *pressed)
{
	const float a = (float)arrowWidth;
	const float h = frame.height;
	// A single image cannot show a press, so the box around it does. The image is inset by 2 on
	// each side, 11 wide in an arrow of 15. Two null materials also compare equal and leave just
	// the box.
	if (normal == pressed) {
		Draw3DBox(x, 0, a, h, held, borderColor, localAlpha);
		if (normal) {
			uii.StretchPic(x + 2, 2, a - 4, h - 4, 0, 0, 1, 1, normal->handle);
		}
		return;
	}
	UIReggedMaterial *shown = held ? pressed : normal;
	if (shown) {
		uii.StretchPic(x, 0, a, h, 0, 0, 1, 1, shown->handle);
	}
}

void UISlider::Draw()
{
	if (!initialized) {
		initialized = true;
		FrameInitialized();
	}
	UpdateUIElement();
	// An empty range has no fraction: the thumb goes to the end the value
	// lies beyond, or to the left end.
	const float range = maxValue - minValue;
	float f = range != 0 ? (value - minValue) / range : (value > minValue ? 1.0f : 0.0f);
	// Negated so that a NaN fraction puts the thumb at the left end.
	if (!(f >= 0)) {
		f = 0;
	} else if (f > 1) {
		f = 1;
	}
	const float a = (float)arrowWidth;
	// This is the thumb's left edge in widget coordinates. With arrows of 15 and a travel of 160,
	// f = 0.5 gives 15 + 80 = 95, so a thumb 10 wide is centred on 100.
	const UIRect2D thumb(a + f * ((float)thumbMaxX - (float)thumbMinX), 0, thumbWidth, frame.height);
	UIReggedMaterial *thumbShown = thumbDragging ? thumbPressedMaterial : thumbMaterial;
	if (thumbShown) {
		uii.StretchPic(thumb.x, thumb.y, thumb.width, thumb.height, 0, 0, 1, 1, thumbShown->handle);
	} else {
		Draw3DBox(thumb, false, borderColor, localAlpha);
	}
	DrawArrow(0, leftPressed, leftMaterial, leftPressedMaterial);
	DrawArrow(frame.width - a, rightPressed, rightMaterial, rightPressedMaterial);
}
