/*
 * Implements the base widget: a tree of owned children, each with a frame relative to its parent,
 * drawn back to front and searched for input front to back. Changes of frame, origin or parent run
 * PropogateCoordinateSystem, which derives the screen and clipping rectangles that drawing and hit
 * testing use. Display advances any slide or fade first, then paints the widget and its children.
 * ResetMotion arms such a motion and Motion carries it out, ending a slide in at startingPos. The
 * order of the child list is the stacking order, kept in three bands.
 */
#include "ui/uwidget.h"

#include <algorithm>

#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/uwidgetcontainer.h"
#include "ui/uwinman.h"

mEvent W_Destroyed("widget_destroyed", EVFLAG_DEFAULT, nullptr, nullptr,
                   "Specifies that the widget has been destroyed.");
mEvent W_SizeChanged("size_changed", EVFLAG_DEFAULT, nullptr, nullptr,
                     "Specifies that the size of the widget has changed.");
mEvent W_FrameChanged("frame_changed", EVFLAG_DEFAULT, nullptr, nullptr, "Specifies that the frame has changed.");
mEvent W_OriginChanged("origin_changed", EVFLAG_DEFAULT, nullptr, nullptr,
                       "Specifies that the origin f the widget has changed.");
mEvent W_Activated("activated", EVFLAG_DEFAULT, nullptr, nullptr, "Signals that the widget has been activated.");
mEvent W_Deactivated("deactivated", EVFLAG_DEFAULT, nullptr, nullptr,
                     "Signals that the widget has been deactivated.");
mEvent EV_Widget_Hide("hide", EVFLAG_DEFAULT, nullptr, nullptr, "Hides the widget.");
mEvent EV_Widget_Enable("enable", EVFLAG_DEFAULT, nullptr, nullptr, "enable the widget.");
mEvent EV_Widget_Disable("disable", EVFLAG_DEFAULT, nullptr, nullptr, "enable the widget.");
mEvent W_RealignWidget("realign_widget", EVFLAG_DEFAULT, nullptr, nullptr,
                       "Specifies that the widget has been realigned.");
mEvent W_Draw("draw_widget", EVFLAG_DEFAULT, nullptr, nullptr, "Draw the widget.");

ResponseDef<mClass> UIWidget::Responses[] = {
	{&EV_Widget_Hide, MResponse(&UIWidget::Hide)},
	{&EV_Widget_Enable, MResponse(&UIWidget::EnableEvent)},
	{&EV_Widget_Disable, MResponse(&UIWidget::DisableEvent)},
	{&EV_Layout_Size, MResponse(&UIWidget::LayoutSize)},
	{&EV_Layout_Rect, MResponse(&UIWidget::LayoutRect)},
	{&EV_Layout_Name, MResponse(&UIWidget::LayoutName)},
	{&EV_Layout_Title, MResponse(&UIWidget::LayoutTitle)},
	{&EV_Layout_Font, MResponse(&UIWidget::LayoutFont)},
	{&EV_Layout_BGColor, MResponse(&UIWidget::LayoutBGColor)},
	{&EV_Layout_FGColor, MResponse(&UIWidget::LayoutFGColor)},
	{&EV_Layout_Borderstyle, MResponse(&UIWidget::LayoutBorderStyle)},
	{&EV_Layout_BorderColor, MResponse(&UIWidget::LayoutBorderColor)},
	{&EV_Layout_Shader, MResponse(&UIWidget::LayoutShader)},
	{&EV_Layout_TileShader, MResponse(&UIWidget::LayoutTileShader)},
	{&EV_Layout_HoverShader, MResponse(&UIWidget::LayoutHoverShader)},
	{&EV_Layout_FadeIn, MResponse(&UIWidget::LayoutFadeIn)},
	{&EV_Layout_StopSound, MResponse(&UIWidget::LayoutStopSound)},
	{&EV_Layout_ClickSound, MResponse(&UIWidget::LayoutClickSound)},
	{&EV_Layout_Stretch, MResponse(&UIWidget::LayoutStretch)},
	{&EV_Layout_InitData, MResponse(&UIWidget::LayoutInitData)},
	{&EV_Layout_Direction, MResponse(&UIWidget::LayoutDirection)},
	{&EV_Layout_Align, MResponse(&UIWidget::LayoutAlign)},
	{&EV_Layout_StuffCommand, MResponse(&UIWidget::LayoutStuffCommand)},
	{&EV_Layout_LinkCvar, MResponse(&UIWidget::LayoutLinkCvar)},
	{&EV_Layout_NoParentClipping, MResponse(&UIWidget::LayoutNoParentClipping)},
	{&EV_Layout_NoParentAdjustment, MResponse(&UIWidget::LayoutNoParentAdjustment)},
	{&EV_Widget_HideCommand, MResponse(&UIWidget::LayoutHideCommand)},
	{&EV_Widget_ShowCommand, MResponse(&UIWidget::LayoutShowCommand)},
	{&EV_Widget_OrderNumber, MResponse(&UIWidget::LayoutOrderNumber)},
	{&EV_Layout_AliasCache, MResponse(&UIWidget::LayoutAliasCache)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIWidget, "UIWidget", "USignal", nullptr)

static constexpr int ALIGN_BITS =
    UIALIGN_LEFT | UIALIGN_RIGHT | UIALIGN_TOP | UIALIGN_BOTTOM | UIALIGN_CENTERX | UIALIGN_CENTERY;
static constexpr int STRETCH_BITS = UIFLAG_STRETCH_VERTICAL | UIFLAG_STRETCH_HORIZONTAL;
static constexpr int BAND_BITS = UIFLAG_ALWAYSONBOTTOM | UIFLAG_ALWAYSONTOP;

// Converts the millisecond clock, so 2500 becomes 2.5; the motion and fade times are compared in
// this unit.
static float UI_Seconds()
{
	return (float)(uid.time * 0.001);
}

// Nobody can have connected to a widget under construction, so the first
// frame is stored without signals (the window manager, built statically,
// is then not yet a window manager to ask whether it is dead).
UIWidget::UIWidget() : backgroundColor(UGrey), foregroundColor(UWhite), borderColor(UGrey)
{
	frame = UIRect2D(6, 6, 100, 13);
	PropogateCoordinateSystem();
}

// Listeners of "widget_destroyed" hear it from a widget whose derived parts
// are gone already: they may read it, but must not call its virtual
// operations.
UIWidget::~UIWidget()
{
	// Set before the focus moves, because CanActivate refuses a dying widget.
	dying = true;
	if (!UI_WindowManagerDead() && IsActive()) {
		uWinMan.DeactivateCurrentSmart();
	}
	while (children.NumObjects()) {
		const int last = children.NumObjects();
		UIWidget *child = children.ObjectAt(last);
		// Taken off the list before the delete, so the child's own destructor finds nothing to
		// remove here and the loop always makes progress.
		children.RemoveObjectAt(last);
		delete child;
	}
	if (parent) {
		parent->removeChild(this);
	}
	// Cleared before the signal below, so a listener that asks for the title's size gets 0 instead
	// of reaching a deleted font.
	delete font;
	font = nullptr;
	SendSignal(W_Destroyed);
	for (int i = 1; i <= showCommands.NumObjects(); i++) {
		delete showCommands.ObjectAt(i);
	}
	for (int i = 1; i <= hideCommands.NumObjects(); i++) {
		delete hideCommands.ObjectAt(i);
	}
}

void UIWidget::Draw()
{
}

void UIWidget::FrameInitialized()
{
}

void UIWidget::AlignPosition()
{
	setFrame(AlignedFrame());
}

// Tears down the children and the font but leaves the widget itself, its parent link and its
// commands in place; those are left to the destructor.
void UIWidget::Shutdown()
{
	if (IsActive()) {
		uWinMan.DeactivateCurrentSmart();
	}
	while (children.NumObjects()) {
		const int last = children.NumObjects();
		UIWidget *child = children.ObjectAt(last);
		child->Shutdown();
		// The child's shutdown may have changed the list.
		const int index = children.IndexOfObject(child);
		if (index) {
			children.RemoveObjectAt(index);
		}
		delete child;
	}
	delete font;
	font = nullptr;
}

void UIWidget::InitFrame(UIWidget *parentWidget, float x, float y, float w, float h, int border,
                         const char *fontName)
{
	// A border of -1 keeps the style the widget already has.
	if (border != -1) {
		borderStyle = (borderstyle_t)border;
	}
	setFrame(UIRect2D(x, y, w, h));
	if (parentWidget) {
		// The window manager takes widgets that name no parent. It is itself excluded, or it would
		// become its own parent.
		setParent(parentWidget);
	} else if (this != &uWinMan) {
		setParent(&uWinMan);
	}
	// This is where a later slide in comes to rest, so a widget moved by setFrame alone still
	// slides to the old place.
	startingPos = frame.pos();
	// Without a name the widget keeps the font it has.
	if (fontName) {
		setFont(fontName);
	}
	// Comes last, so an override finds the frame, the parent and the font already set.
	FrameInitialized();
}

void UIWidget::InitFrame(UIWidget *parentWidget, const UIRect2D &r, int border, const char *fontName)
{
	InitFrame(parentWidget, r.x, r.y, r.width, r.height, border, fontName);
}

void UIWidget::setBackgroundColor(const UColor &c, bool deriveBorder)
{
	backgroundColor = c;
	if (deriveBorder) {
		borderColor = UBorderColor(c);
	}
}

void UIWidget::setForegroundColor(const UColor &c)
{
	foregroundColor = c;
}

void UIWidget::setBackgroundAlpha(float a)
{
	alpha = a;
}

bool UIWidget::KeyEvent(int, unsigned)
{
	return false;
}

void UIWidget::CharEvent(int)
{
}

void UIWidget::UpdateData()
{
}

void UIWidget::UpdateUIElement()
{
}

void UIWidget::LinkCvar(str cvarName)
{
	linkCvarName = cvarName;
}

void UIWidget::Realign()
{
	// Widgets with neither an alignment nor a stretch flag keep the position they were given.
	if (!(align & ALIGN_BITS) && !(flags & STRETCH_BITS)) {
		return;
	}
	const UIRect2D r = AlignedFrame();
	setFrame(r);
	// The resting place moves along, or the next slide in would end at the position from before
	// the realignment.
	startingPos = r.pos();
}

/*
==============================================================================
The tree
==============================================================================
*/

void UIWidget::setParent(UIWidget *p)
{
	// Leaves the old parent before joining the new one, so the widget is never in two child lists.
	// addChild and removeChild change only the list; the parent pointer is kept in step here. A
	// null parent makes the widget a root.
	if (parent) {
		parent->removeChild(this);
	}
	parent = p;
	if (p) {
		p->addChild(this);
	}
	PropogateCoordinateSystem();
}

static int Band(const UIWidget *w)
{
	return w->flags & BAND_BITS;
}

bool UIWidget::addChild(UIWidget *c)
{
	// A second entry for the same child would have it drawn twice and deleted twice.
	if (!c || children.ObjectInList(c)) {
		return false;
	}
	children.AddObject(c);
	const int n = children.NumObjects();
	// Comparing with the previous last child is enough: the list is already in band order, so a
	// newcomer of the same band belongs at the end.
	if (n >= 2 && Band(children.ObjectAt(n)) != Band(children.ObjectAt(n - 1))) {
		ArrangeWidgetList(children);
	}
	return true;
}

bool UIWidget::removeChild(UIWidget *c)
{
	// Positions count from 1, and 0 means not found. The child is neither deleted nor told that it
	// has left.
	const int index = c ? children.IndexOfObject(c) : 0;
	if (!index) {
		return false;
	}
	children.RemoveObjectAt(index);
	return true;
}

UIWidget *UIWidget::getFirstChild() const
{
	return children.NumObjects() ? children.ObjectAt(1) : nullptr;
}

UIWidget *UIWidget::getNextChild(UIWidget *c) const
{
	const int index = children.IndexOfObject(c);
	return index && index < children.NumObjects() ? children.ObjectAt(index + 1) : nullptr;
}

UIWidget *UIWidget::getPrevChild(UIWidget *c) const
{
	const int index = c ? children.IndexOfObject(c) : children.NumObjects();
	return index > 1 ? children.ObjectAt(index - 1) : nullptr;
}

UIWidget *UIWidget::getNextSibling() const
{
	return parent ? parent->getNextChild(const_cast<UIWidget *>(this)) : nullptr;
}

UIWidget *UIWidget::getPrevSibling() const
{
	return parent ? parent->getPrevChild(const_cast<UIWidget *>(this)) : nullptr;
}

UIWidget *UIWidget::getPrevSibling(UIWidget *c) const
{
	return parent ? parent->getPrevChild(c) : nullptr;
}

// Gives the frontmost child of the parent other than this widget, or null for an only child.
UIWidget *UIWidget::getLastSibling() const
{
	if (!parent || !parent->children.NumObjects()) {
		return nullptr;
	}
	UIWidget *last = parent->children.ObjectAt(parent->children.NumObjects());
	return last == this ? parent->getPrevChild(last) : last;
}

UIWidget *UIWidget::findSibling(str siblingName) const
{
	// Walks from front to back, so of several widgets with the same name the frontmost is
	// returned.
	for (UIWidget *w = getLastSibling(); w; w = getPrevSibling(w)) {
		if (w->name == siblingName) {
			return w;
		}
	}
	return nullptr;
}

// Searches depth first and does not test this widget's own name. A child's whole subtree is
// searched before the next child, so a deep match under the first child wins over a direct second
// child.
UIWidget *UIWidget::FindWidget(str widgetName) const
{
	for (int i = 1; i <= children.NumObjects(); i++) {
		UIWidget *child = children.ObjectAt(i);
		if (child->name == widgetName) {
			return child;
		}
		if (UIWidget *found = child->FindWidget(widgetName)) {
			return found;
		}
	}
	return nullptr;
}

void UIWidget::BringToFront()
{
	if (!parent) {
		return;
	}
	Container<UIWidget *> &list = parent->children;
	const int n = list.NumObjects();
	if (n < 2 || list.ObjectAt(n) == this) {
		return;
	}
	list.RemoveObject(this);
	list.AddObject(this);
	// The widget now follows the former last one. If their bands differ it has to go back to the
	// end of its own: with normal A and B and always-on-top T, raising A gives B, T, A and then B,
	// A, T.
	if (Band(this) != Band(list.ObjectAt(n - 1))) {
		ArrangeWidgetList(list);
	}
}

// Raises the widget among its siblings, then each ancestor among its own, since a widget can come
// no further forward than the window that holds it.
void UIWidget::BringToFrontPropogated()
{
	for (UIWidget *w = this; w && w->parent; w = w->parent) {
		w->BringToFront();
	}
}

// One band bit on clears the other one.
void UIWidget::SetBand(int bit, bool on)
{
	if (((flags & bit) != 0) == on) {
		return;
	}
	// Turning a bit on replaces the other band, while turning it off clears only that bit and
	// returns the widget to the normal band.
	flags = on ? (flags & ~BAND_BITS) | bit : flags & ~bit;
	if (parent) {
		ArrangeWidgetList(parent->children);
	}
}

void UIWidget::setAlwaysOnBottom(bool on)
{
	SetBand(UIFLAG_ALWAYSONBOTTOM, on);
}

void UIWidget::setAlwaysOnTop(bool on)
{
	SetBand(UIFLAG_ALWAYSONTOP, on);
}

// Always-on-bottom first (also with both bits), then the normal widgets,
// then always-on-top; each band keeps its order.
void UIWidget::ArrangeWidgetList(Container<UIWidget *> &list)
{
	Container<UIWidget *> bottom;
	Container<UIWidget *> normal;
	Container<UIWidget *> top;
	for (int i = 1; i <= list.NumObjects(); i++) {
		UIWidget *w = list.ObjectAt(i);
		if (w->flags & UIFLAG_ALWAYSONBOTTOM) {
			bottom.AddObject(w);
		} else if (w->flags & UIFLAG_ALWAYSONTOP) {
			top.AddObject(w);
		} else {
			normal.AddObject(w);
		}
	}
	// Emptied only now that the three lists hold all the pointers. Each was filled in the old
	// order, which is what keeps the order within a band.
	list.ClearObjectList();
	for (Container<UIWidget *> *band : {&bottom, &normal, &top}) {
		for (int i = 1; i <= band->NumObjects(); i++) {
			list.AddObject(band->ObjectAt(i));
		}
	}
}

/*
==============================================================================
Geometry
==============================================================================
*/

void UIWidget::setFrame(const UIRect2D &r)
{
	// Compared before the new frame is stored, as the old size is lost after that.
	const bool resized = r.width != frame.width || r.height != frame.height;
	frame = r;
	// Runs before the signals, so listeners see screen and clipping rectangles that match the new
	// frame. "frame_changed" goes out even for an equal frame; "size_changed" needs a real change.
	PropogateCoordinateSystem();
	SendSignal(W_FrameChanged);
	if (resized) {
		SendSignal(W_SizeChanged);
	}
}

void UIWidget::setSize(const UISize2D &s)
{
	// An equal size stays silent, so a listener that sets the size it already has does not start a
	// loop. Unlike setFrame, this sends no "frame_changed".
	if (s.width == frame.width && s.height == frame.height) {
		return;
	}
	frame.width = s.width;
	frame.height = s.height;
	PropogateCoordinateSystem();
	SendSignal(W_SizeChanged);
}

void UIWidget::setOrigin(const UIPoint2D &p)
{
	if (p.x == origin.x && p.y == origin.y) {
		return;
	}
	origin = p;
	PropogateCoordinateSystem();
}

UIPoint2D UIWidget::getLocalPoint(const UIPoint2D &p) const
{
	if (parent) {
		return UIPoint2D(p.x - screenFrame.x - origin.x, p.y - screenFrame.y - origin.y);
	}
	return UIPoint2D(p.x - origin.x, p.y - origin.y);
}

UIPoint2D UIWidget::getGlobalPoint(const UIPoint2D &p) const
{
	if (parent) {
		return UIPoint2D(screenFrame.x + p.x + origin.x, screenFrame.y + p.y + origin.y);
	}
	return UIPoint2D(p.x + origin.x, p.y + origin.y);
}

UIPoint2D UIWidget::MouseEventToClientPoint(mEvent *ev)
{
	// The event carries the pointer in screen coordinates as its first two parameters. With the
	// widget's left edge at 100, a pointer at 130 gives 30; points outside the widget give
	// negative or oversized values.
	return UIPoint2D(ev->GetFloat(1) - screenFrame.x, ev->GetFloat(2) - screenFrame.y);
}

UIWidget *UIWidget::FindResponder(const UIPoint2D &p)
{
	// A point outside the clipping rectangle also rules out all descendants, even those drawn
	// without clipping to their parent.
	if (!visible || !clipRect.contains(p)) {
		return nullptr;
	}
	// Goes from the last child down, the reverse of the drawing order, so the widget seen on top
	// gets the input.
	for (int i = children.NumObjects(); i >= 1; i--) {
		if (UIWidget *found = children.ObjectAt(i)->FindResponder(p)) {
			return found;
		}
	}
	return this;
}

// Cuts the clipping rectangle to the parent's; widths and heights never go
// below 0, so a clip outside the parent is empty, not negative.
static void ClipToParent(UIRect2D &clip, const UIRect2D &p)
{
	// The near edges are cut first because the far edge tests use the moved corner. A clip from 0
	// to 50 in a parent from 20 to 30 first becomes 20 to 50, then 20 to 30.
	if (p.x > clip.x) {
		clip.width = std::max(0.0f, clip.width - (p.x - clip.x));
		clip.x = p.x;
	}
	if (p.y > clip.y) {
		clip.height = std::max(0.0f, clip.height - (p.y - clip.y));
		clip.y = p.y;
	}
	if (clip.x + clip.width > p.x + p.width) {
		clip.width = std::max(0.0f, p.x + p.width - clip.x);
	}
	if (clip.y + clip.height > p.y + p.height) {
		clip.height = std::max(0.0f, p.y + p.height - clip.y);
	}
}

void UIWidget::PropogateCoordinateSystem()
{
	if (!parent || (flags & UIFLAG_NOPARENTADJUST)) {
		screenFrame = frame;
		clipRect = frame;
		screenOrigin = origin;
		clipOrigin = origin;
	} else {
		// With the parent's screen origin at 100 and a frame x of 20 the widget lands at 120. An
		// origin of 30 then gives a screen origin of 90, which shifts its children 30 to the left:
		// this is how content scrolls.
		screenFrame = UIRect2D(frame.x + parent->screenOrigin.x, frame.y + parent->screenOrigin.y, frame.width,
		                       frame.height);
		screenOrigin = UIPoint2D(screenFrame.x - origin.x, screenFrame.y - origin.y);
		clipRect = screenFrame;
		clipOrigin = UIPoint2D(0 - origin.x, 0 - origin.y);  // no negative zero
	}
	// Separate from the placement above: a widget that ignores its parent's position is still cut
	// to the parent unless it carries this flag too.
	if (parent && !(flags & UIFLAG_NOPARENTCLIP)) {
		ClipToParent(clipRect, parent->clipRect);
	}
	// Children read the values just computed, so they have to come last.
	for (int i = 1; i <= children.NumObjects(); i++) {
		children.ObjectAt(i)->PropogateCoordinateSystem();
	}
}

/*
==============================================================================
Drawing
==============================================================================
*/

// The renderer counts y from the bottom of the window.
static int FlipY(float top, float height)
{
	// In a window 480 high, a rectangle with top 100 and height 50 ends at 150, so its lower edge
	// is at 330 counted from the bottom.
	return UI_Truncate((double)uid.vidHeight - (double)UI_Truncate((double)top + (double)height));
}

void UIWidget::set2D()
{
	const int w = UI_Truncate(screenFrame.width);
	const int h = UI_Truncate(screenFrame.height);
	// The vertical range is passed with its far end first, so y grows downwards from the widget's
	// top edge in the drawing code. The scissor is set apart from it, because clipping must not
	// move or scale the content.
	uii.Set2DWindow(UI_Truncate(screenFrame.x), FlipY(screenFrame.y, screenFrame.height), w, h, clipOrigin.x,
	                clipOrigin.x + (float)w, clipOrigin.y + (float)h, clipOrigin.y, -1, 1);
	uii.Scissor(UI_Truncate(clipRect.x), FlipY(clipRect.y, clipRect.height), UI_Truncate(clipRect.width),
	            UI_Truncate(clipRect.height));
}

void UIWidget::Display(const UIRect2D &, float parentAlpha)
{
	if (!visible) {
		return;
	}
	// Has to run before set2D and the alpha below, since it moves the frame and sets the alpha for
	// this drawing.
	if (direction != DIR_NONE || fadeTime != 0) {
		Motion();
	}
	// Fades multiply down the tree: a widget at 0.5 inside a parent at 0.5 is drawn at 0.25.
	localAlpha = alpha * parentAlpha;
	set2D();
	const float white[4] = {1, 1, 1, localAlpha};
	uii.SetColor(white);

	const UIRect2D client = getClientFrame();
	if (backgroundColor.a != 0) {
		DrawBox(client, backgroundColor, backgroundColor.a * localAlpha);
	}
	switch (borderStyle) {
	case BORDERSTYLE_SOLID:
		DrawBoxWithSolidBorder(client, UWhite, borderColor.base, 2, 2, localAlpha);
		break;
	case BORDERSTYLE_3D:
	case BORDERSTYLE_INDENT:
		Draw3DBox(client, borderStyle == BORDERSTYLE_INDENT, borderColor, localAlpha);
		break;
	default:
		break;
	}
	if (material) {
		SetColor(foregroundColor, localAlpha);
		if (flags & UIFLAG_TILESHADER) {
			uii.TilePic(0, 0, client.width, client.height, material->handle);
		} else {
			uii.StretchPic(0, 0, client.width, client.height, 0, 0, 1, 1, material->handle);
		}
	}
	if (hoverMaterial && hoverMaterialActive) {
		uii.StretchPic(0, 0, client.width, client.height, 0, 0, 1, 1, hoverMaterial->handle);
	}
	// The widget's own drawing comes before the children because each child sets its own 2D
	// window, and this one is not restored afterwards.
	Draw();
	for (int i = 1; i <= children.NumObjects(); i++) {
		children.ObjectAt(i)->Display(frame, localAlpha);
	}
}

void UIWidget::DrawTitle(float x, float y)
{
	if (!font) {
		return;
	}
	font->setColor(foregroundColor);
	font->Print(x, y, title.c_str(), -1);
}

int UIWidget::getTitleWidth() const
{
	return font ? font->getWidth(title.c_str(), -1) : 0;
}

int UIWidget::getTitleHeight() const
{
	return font ? font->getHeight() : 0;
}

/*
==============================================================================
Visibility, enabling and focus
==============================================================================
*/

void UIWidget::setShow(bool show)
{
	// Changed before the focus is moved away, so CanActivate already refuses this widget and
	// everything inside it.
	visible = show;
	if (!show && IsThisOrChildActive()) {
		uWinMan.DeactivateCurrentSmart();
	}
}

void UIWidget::Hide(mEvent *)
{
	setShow(false);
}

// Also shows the widget, and does the same for the whole subtree, so children that were hidden on
// their own become visible again.
void UIWidget::Enable()
{
	setShow(true);
	enabled = true;
	for (int i = 1; i <= children.NumObjects(); i++) {
		children.ObjectAt(i)->Enable();
	}
}

// Hidden only when the pending events next run: until then the widget is
// still drawn, but takes no input.
void UIWidget::Disable()
{
	PostEvent(EV_Widget_Hide, 0);
	enabled = false;
	for (int i = 1; i <= children.NumObjects(); i++) {
		children.ObjectAt(i)->Disable();
	}
}

void UIWidget::EnableEvent(mEvent *)
{
	Enable();
}

void UIWidget::DisableEvent(mEvent *)
{
	Disable();
}

bool UIWidget::CanActivate() const
{
	if (!allowActivate || dying) {
		return false;
	}
	// One hidden ancestor is enough to refuse, since the widget is then not drawn either.
	for (const UIWidget *w = this; w; w = w->parent) {
		if (!w->visible) {
			return false;
		}
	}
	return true;
}

bool UIWidget::IsActive() const
{
	return uWinMan.ActiveControl() == this;
}

UIWidget *UIWidget::IsThisOrChildActive()
{
	if (IsActive()) {
		return this;
	}
	for (int i = 1; i <= children.NumObjects(); i++) {
		UIWidget *child = children.ObjectAt(i);
		if (child->IsThisOrChildActive()) {
			// Returns the direct child on the path to the active widget, not the active widget
			// itself when that lies deeper.
			return child;
		}
	}
	return nullptr;
}

void UIWidget::ActivateOrder()
{
	UIWidget *top = this;
	// Climbs to the top-level widget, the one directly below the window manager.
	while (top->parent && top->parent != &uWinMan) {
		top = top->parent;
	}
	// Only direct children of a top-level container take part in its order. This also turns away a
	// tree not attached to the window manager and a widget that is itself top-level, and it makes
	// the cast below valid.
	if (top->parent != &uWinMan || parent != top || !top->inheritsFrom(&UIWidgetContainer::ClassInfo)) {
		return;
	}
	static_cast<UIWidgetContainer *>(top)->SetActiveWidgetOrderNum(this);
}

/*
==============================================================================
Names, motion, commands and signals
==============================================================================
*/

// The old font goes first, so a name that fails to load (a drop error)
// leaves no pointer to it behind.
void UIWidget::setFont(const char *fontName)
{
	delete font;
	font = nullptr;
	font = new UIFont(fontName);
}

void UIWidget::setDirection(direction_t d)
{
	direction = d;
	// Motion resets the direction to DIR_NONE when a slide ends; this copy lets ResetMotion start
	// the next one.
	configuredDirection = d;
}

UIPoint2D UIWidget::ParentScreenOrigin() const
{
	return parent ? parent->screenOrigin : UIPoint2D(0, 0);
}

// Where a slide in starts and a slide out ends.
UIPoint2D UIWidget::OffscreenStart() const
{
	// Frames are relative to the parent, so its position is taken off as well: 200 wide in a
	// parent at 100, a slide from the left starts at -300, which is -200 on screen.
	const UIPoint2D p = ParentScreenOrigin();
	switch (direction) {
	case DIR_FROM_BOTTOM:
		return UIPoint2D(frame.x, (float)uid.vidHeight);
	case DIR_FROM_TOP:
		return UIPoint2D(frame.x, -(frame.height + p.y));
	case DIR_FROM_LEFT:
		return UIPoint2D(-(frame.width + p.x), frame.y);
	case DIR_FROM_RIGHT:
		return UIPoint2D((float)uid.vidWidth, frame.y);
	default:
		return frame.pos();
	}
}

UIRect2D UIWidget::AlignedFrame() const
{
	UIRect2D r = frame;
	const float vw = (float)uid.vidWidth;
	const float vh = (float)uid.vidHeight;
	// Stretching comes first because the alignment below uses the resulting size. Alignment is to
	// the video size, not to the parent.
	if (flags & UIFLAG_STRETCH_VERTICAL) {
		r.y = 0;
		r.height = vh;
	}
	if (flags & UIFLAG_STRETCH_HORIZONTAL) {
		r.x = 0;
		r.width = vw;
	}
	if (align & UIALIGN_CENTERX) {
		r.x = vw * 0.5f - r.width * 0.5f;
	}
	// An edge overrides centring, and right wins over left. On a screen 640 wide, a widget of 100
	// is centred at 270 and right-aligned at 540.
	if (align & UIALIGN_RIGHT) {
		r.x = vw - r.width;
	} else if (align & UIALIGN_LEFT) {
		r.x = 0;
	}
	if (align & UIALIGN_CENTERY) {
		r.y = vh * 0.5f - r.height * 0.5f;
	}
	if (align & UIALIGN_BOTTOM) {
		r.y = vh - r.height;
	} else if (align & UIALIGN_TOP) {
		r.y = 0;
	}
	return r;
}

void UIWidget::ResetMotion(motion_t type)
{
	// Comes before the offscreen start is taken, which keeps one coordinate of the aligned frame.
	AlignPosition();
	direction = configuredDirection;
	motionType = type;
	if (type == MOTION_IN) {
		if (direction == DIR_NONE) {
			// Without a slide there is no arrival to wait for, so the frame signal and
			// FrameInitialized come at once.
			setFrame(frame);
			FrameInitialized();
		} else {
			SetFrameKeepSize(OffscreenStart());
		}
	}
	motionStartTime = UI_Seconds();
}

// A motion time of 0 gives an infinite or undefined t: the end tests are
// written so that both end the slide at its first drawing.
void UIWidget::Motion()
{
	const float now = UI_Seconds();
	if (fadeTime != 0) {
		float faded = (now - motionStartTime) / fadeTime;
		if (!(faded < 1)) {
			faded = 1;
		}
		// With a fade time of 0.5, after 0.125 seconds a fade in has alpha 0.25 and a fade out
		// 0.75.
		alpha = motionType == MOTION_OUT ? 1 - faded : faded;
	}
	if (direction == DIR_NONE) {
		return;
	}

	float t = (now - motionStartTime) / motionTime;
	if (motionType == MOTION_OUT) {
		// From here t tells how far the widget is in place, 0 offscreen and 1 at startingPos, so
		// both ways share the formulas below.
		t = 1 - t;
	}
	bool ended = false;
	if (motionType == MOTION_OUT && !(t > 0)) {
		SetFrameKeepSize(OffscreenStart());
		// Cleared only after OffscreenStart, which reads the direction to choose the edge.
		direction = DIR_NONE;
		ended = true;
	} else if (motionType == MOTION_IN && !(t < 1)) {
		// Sets the exact resting place, as the last drawing before the end rarely falls on t = 1.
		// FrameInitialized then lets the widget and its direct children settle on the final frame.
		SetFrameKeepSize(startingPos);
		FrameInitialized();
		for (int i = 1; i <= children.NumObjects(); i++) {
			children.ObjectAt(i)->FrameInitialized();
		}
		direction = DIR_NONE;
		ended = true;
	} else {
		const UIPoint2D p = ParentScreenOrigin();
		const float vw = (float)uid.vidWidth;
		const float vh = (float)uid.vidHeight;
		UIPoint2D at = frame.pos();
		switch (direction) {
		case DIR_FROM_LEFT: {
			const float d = frame.width + p.x;
			// With a width of 200, a parent at 0 and a resting x of 40, d is 200: t = 0 gives
			// -200, 0.5 gives -80 and 1 gives 40.
			at.x = t * (d + startingPos.x) - d;
			break;
		}
		case DIR_FROM_RIGHT:
			// On a screen 640 wide with a resting x of 400, t = 0.5 gives 520.
			at.x = vw - (vw - startingPos.x) * t;
			break;
		case DIR_FROM_BOTTOM:
			at.y = vh - t * (vh - startingPos.y);
			break;
		case DIR_FROM_TOP: {
			const float d = frame.height + p.y;
			at.y = t * (d + startingPos.y) - d;
			break;
		}
		default:
			break;
		}
		SetFrameKeepSize(at);
	}
	// Heard once per slide, in or out, because the cleared direction makes later calls return
	// before this point.
	if (ended && stopSound.length()) {
		uii.S_StartLocalSound(stopSound.c_str());
	}
}

// A widget's commands go as stored, so one entry may go on in the next;
// the last ends its line.
static void UI_QueueWidgetCommands(const Container<str *> &commands)
{
	const char *last = "";
	for (int i = 1; i <= commands.NumObjects(); i++) {
		const str &command = *commands.ObjectAt(i);
		uii.Cbuf_AddText(command.c_str());
		// Empty entries are passed over, so the line is ended according to the last text that was
		// really queued.
		if (command.length()) {
			last = command.c_str();
		}
	}
	UI_EndCommandLine(last);
}

void UIWidget::ExecuteShowCommands()
{
	UI_QueueWidgetCommands(showCommands);
}

void UIWidget::ExecuteHideCommands()
{
	UI_QueueWidgetCommands(hideCommands);
}

bool UIWidget::SendSignal(mEvent &signal)
{
	// Widgets can outlive the window manager at exit; their destructors still signal, and this
	// stops it here.
	if (UI_WindowManagerDead()) {
		return false;
	}
	return USignal::SendSignal(signal);
}
