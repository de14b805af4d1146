/*
 * Runs the widget tree from its root: it turns the polled mouse state into events for the widget
 * under the pointer, decides which widget has the focus and gets the keys, and draws the top-level
 * widgets with the cursor over them. It also owns two tables that widgets refer to, shaders by
 * pointer and key bindings by index, and builds a Menu for each top-level container. Event
 * handlers may delete widgets at any moment, so the responders and the focus are held in safe
 * pointers and checked again after signals. Shutdown has to run while the event system still
 * exists.
 */
#include "ui/uwinman.h"

#include <cstdio>

#include "client/keycodes.h"
#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/umenu.h"
#include "ui/uwidgetcontainer.h"

// The mouse events stand before uWinMan in this file, so that they are
// built before it and outlive it at program exit.
mEvent W_MouseExited("mouse_exited", EVFLAG_DEFAULT, "ffi", "xpos ypos buttons", "Mouse exiting a widget event");
// The "ffi" of the mouse events stands for x, y and the button mask, which ViewEvent appends in
// that order.
mEvent W_MouseEntered("mouse_entered", EVFLAG_DEFAULT, "ffi", "xpos ypos buttons", "Mouse entered a widget event");
mEvent W_LeftMouseDragged("left_mousedragged", EVFLAG_DEFAULT, "ffi", "xpos ypos buttons",
                          "Mouse was moved in a widget with the left button down");
mEvent W_RightMouseDragged("right_mousedragged", EVFLAG_DEFAULT, "ffi", "xpos ypos buttons",
                           "Mouse was moved in a widget with the right button down");
mEvent W_CenterMouseDragged("center_mousedragged", EVFLAG_DEFAULT, "ffi", "xpos ypos buttons",
                            "Mouse was moved in a widget with the center button down");
mEvent W_MouseMoved("mouse_moved", EVFLAG_DEFAULT, "ffi", "xpos ypos buttons",
                    "Mouse was moved in a widget with no buttons down");
mEvent W_LeftMouseDown("left_mouse_down", EVFLAG_DEFAULT, "ffi", "xpos ypos buttons",
                       "Left mouse button has been pressed down");
mEvent W_LeftMouseUp("left_mouse_up", EVFLAG_DEFAULT, "ffi", "xpos ypos buttons",
                     "Left mouse button has been released");
mEvent W_RightMouseDown("right_mouse_down", EVFLAG_DEFAULT, "ffi", "xpos ypos buttons",
                        "Right mouse button has been pressed down");
mEvent W_RightMouseUp("right_mouse_up", EVFLAG_DEFAULT, "ffi", "xpos ypos buttons",
                      "Right mouse button has been released");
mEvent W_CenterMouseDown("center_mouse_down", EVFLAG_DEFAULT, "ffi", "xpos ypos buttons",
                         "Center mouse button has been pressed down");
mEvent W_CenterMouseUp("center_mouse_up", EVFLAG_DEFAULT, "ffi", "xpos ypos buttons",
                       "Center mouse button has been released");
mEvent W_AnyMouseDown("any_mouse_down", EVFLAG_DEFAULT, "ffi", "xpos ypos buttons",
                      "Any mouse button has been pressed");
mEvent W_AnyMouseUp("any_mouse_up", EVFLAG_DEFAULT, "ffi", "xpos ypos buttons",
                    "Any mouse button has been released");

ResponseDef<mClass> UIWindowManager::Responses[] = {
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIWindowManager, "UIWindowManager", "UIWidget", nullptr)

UIWindowManager uWinMan;

// A plain bool needs no destructor, so it can still be read after uWinMan has been destroyed.
static bool windowManagerDead;

bool UI_WindowManagerDead()
{
	return windowManagerDead;
}

UIWindowManager::UIWindowManager()
{
	borderStyle = BORDERSTYLE_NONE;
	// The manager being its own first responder means that no widget has captured the mouse.
	firstResponder = this;
}

// Widgets stop signalling from here on: their listeners may already be gone
// at program exit.
// Only the global one: a layout file can make another as a widget, and its
// end must not silence the library.
UIWindowManager::~UIWindowManager()
{
	dead = true;
	if (this == &uWinMan) {
		windowManagerDead = true;
	}
	ForgetBindings();
	ForgetMaterials();
}

void UIWindowManager::ForgetMaterials()
{
	// The registry owns its entries. Widgets keep bare pointers to them, so none may draw with its
	// old material after this.
	for (int i = 1; i <= materials.NumObjects(); i++) {
		delete materials.ObjectAt(i);
	}
	materials.FreeObjectList();
	// It pointed into the list just freed. Null keeps UpdateViews from drawing a cursor until
	// ServiceEvents picks the arrow again.
	cursorMaterial = nullptr;
}

// Indexes handed out by AddBinding end here; the next binding added starts again at 1.
void UIWindowManager::ForgetBindings()
{
	for (int i = 1; i <= bindings.NumObjects(); i++) {
		delete bindings.ObjectAt(i);
	}
	bindings.FreeObjectList();
}

void UIWindowManager::Init(const UIRect2D &screen, const char *fontName)
{
	setFrame(screen);
	setFont(fontName);
}

void UIWindowManager::Shutdown()
{
	ForgetMaterials();
	ForgetBindings();
	UIWidget::Shutdown();
	// Bare pointers to widgets that do not outlive the tree. A leftover bindWidget would go on
	// receiving all keys and mouse events.
	backgroundWidget = nullptr;
	bindWidget = nullptr;
	// The global manager outlives the event system: connections left to its
	// destructor would be freed after the events they hold.
	DisconnectAll();
}

void UIWindowManager::setBackgroundWidget(UIWidget *w)
{
	// Null only ends the special role; the former background stays in the tree as an ordinary
	// child. A new one becomes a child, as Background() requires, and gets the manager's whole
	// frame.
	backgroundWidget = w;
	if (w) {
		w->setParent(this);
		w->setFrame(frame);
	}
}

// A background widget deleted on its own leaves the stored pointer behind;
// only a child still in the tree counts.
UIWidget *UIWindowManager::Background() const
{
	return backgroundWidget && children.ObjectInList(backgroundWidget) ? backgroundWidget : nullptr;
}

/*
==============================================================================
Mouse dispatch
==============================================================================
*/

void UIWindowManager::setFirstResponder(UIWidget *w)
{
	// Null releases the capture by handing the role back to the manager.
	firstResponder = w ? w : this;
}

UIWidget *UIWindowManager::getFirstResponder() const
{
	UIWidget *w = firstResponder;
	return w == this ? nullptr : w;
}

UIWidget *UIWindowManager::getResponder(const UIPoint2D &p)
{
	// The safe pointer becomes null when the capturing widget is deleted, and the manager then
	// takes the role back.
	if (!firstResponder) {
		firstResponder = this;
	}
	// A capturing widget gets every mouse event wherever the pointer is, so a drag can go on
	// outside its frame.
	if (firstResponder.Pointer() != this) {
		return firstResponder;
	}
	UIWidget *background = Background();
	// From the last child to the first, against the drawing order, so the widget on top is asked
	// first. The background is left for the end whatever its place in the list.
	for (int i = children.NumObjects(); i >= 1; i--) {
		UIWidget *child = children.ObjectAt(i);
		if (child == background) {
			continue;
		}
		if (UIWidget *found = child->FindResponder(p)) {
			return found;
		}
	}
	if (background) {
		return background->FindResponder(p);
	}
	return this;
}

void UIWindowManager::ViewEvent(UIWidget *w, mEvent &event, const UIPoint2D &p, int buttons)
{
	if (!w) {
		// Without a target the event goes to the first responder, which is the manager itself
		// unless a widget has captured the mouse.
		w = firstResponder;
		if (!w) {
			return;
		}
	}
	// The event is dropped, not passed on to the parent.
	if (!w->isEnabled()) {
		return;
	}
	// The W_ events are shared globals. Arguments added to them directly would pile up from one
	// delivery to the next, so each delivery gets its own copy.
	mEvent *copy = new mEvent(event);
	copy->AddFloat(p.x);
	copy->AddFloat(p.y);
	copy->AddInteger(buttons);
	w->ProcessEvent(copy);
}

// Handlers may delete widgets (the capturer among them); the responder is
// held safely, and once gone its events take the null rule of ViewEvent.
void UIWindowManager::ServiceEvents()
{
	const UIPoint2D p((float)uid.mouseX, (float)uid.mouseY);
	const int buttons = uid.mouseButtons;
	// A widget that is waiting for a key to bind takes the mouse as well, ahead of any capture.
	const mSafePtr<UIWidget> responder(bindWidget ? bindWidget : getResponder(p));
	// Buttons that changed since the last call. With masks in binary, 01 before and 10 now gives
	// pressed = 10 & ~01 = 10 and released = 01 & ~10 = 01.
	const int pressed = buttons & ~lastButtons;
	const int released = lastButtons & ~buttons;

	if (responder.Pointer() != lastResponder.Pointer()) {
		ViewEvent(lastResponder, W_MouseExited, p, buttons);
		ViewEvent(responder, W_MouseEntered, p, buttons);
	}
	if (p.x != lastMousePos.x || p.y != lastMousePos.y) {
		// A drag needs the button down in the last call and in this one, so a move in the same
		// call as the press is no drag. "Moved" is sent only with no button down at all.
		const int held = buttons & lastButtons;
		if (held & UI_MOUSE_LEFT) {
			ViewEvent(responder, W_LeftMouseDragged, p, buttons);
		}
		if (held & UI_MOUSE_RIGHT) {
			ViewEvent(responder, W_RightMouseDragged, p, buttons);
		}
		if (held & UI_MOUSE_CENTER) {
			ViewEvent(responder, W_CenterMouseDragged, p, buttons);
		}
		if (!buttons) {
			ViewEvent(responder, W_MouseMoved, p, 0);
		}
	}
	if (pressed & UI_MOUSE_LEFT) {
		uii.UI_WantsKeyboard();
		// The focus moves before the press is delivered, so the widget's handler already sees it
		// in its new state.
		ActivateControl(responder);
		ViewEvent(responder, W_LeftMouseDown, p, buttons);
	} else if (released & UI_MOUSE_LEFT) {
		ViewEvent(responder, W_LeftMouseUp, p, buttons);
	}
	if (pressed & UI_MOUSE_RIGHT) {
		ViewEvent(responder, W_RightMouseDown, p, buttons);
	} else if (released & UI_MOUSE_RIGHT) {
		ViewEvent(responder, W_RightMouseUp, p, buttons);
	}
	if (pressed & UI_MOUSE_CENTER) {
		ViewEvent(responder, W_CenterMouseDown, p, buttons);
	} else if (released & UI_MOUSE_CENTER) {
		ViewEvent(responder, W_CenterMouseUp, p, buttons);
	}
	// Sent once for a call, after the events of the single buttons, even if two buttons went down
	// together.
	if (pressed) {
		ViewEvent(responder, W_AnyMouseDown, p, buttons);
	}
	if (released) {
		ViewEvent(responder, W_AnyMouseUp, p, buttons);
	}

	// Stored last, because everything above compares the new state with the old one.
	lastButtons = buttons;
	lastMousePos = p;
	lastResponder = responder;
	if (!cursorMaterial) {
		setCursor("gfx/2d/mouse_arrow");
	}
}

/*
==============================================================================
Focus
==============================================================================
*/

void UIWindowManager::ActivateControl(UIWidget *w)
{
	// Climbs from the widget to the nearest one that may take the focus, so a click on a label
	// inside a control activates the control. The manager itself is never chosen.
	UIWidget *found = nullptr;
	for (UIWidget *c = w; c && c != this; c = c->parent) {
		if (c->CanActivate() && c->isEnabled()) {
			found = c;
			break;
		}
	}
	// With no taker the present focus stays where it is, and activating the active control again
	// sends no signals.
	if (!found || found == activeControl) {
		return;
	}
	const mSafePtr<UIWidget> candidate(found);
	if (activeControl) {
		const mSafePtr<UIWidget> old(activeControl);
		// Cleared before the signal, so that a focus found afterwards can only have been set by a
		// handler.
		activeControl = nullptr;
		old->SendSignal(W_Deactivated);
		if (old) {
			old->SetHovermaterialActive(false);
		}
		// A handler of "deactivated" moved the focus itself.
		if (activeControl || !candidate) {
			return;
		}
	}
	// The focus is stored before any of the calls below, so they and the listeners of "activated"
	// see the new control. That signal comes last, after the tab position and the stacking order
	// are settled.
	activeControl = candidate;
	candidate->SetHovermaterialActive(true);
	candidate->ActivateOrder();
	candidate->BringToFrontPropogated();
	candidate->SendSignal(W_Activated);
}

void UIWindowManager::DeactivateCurrentControl()
{
	UIWidget *old = activeControl;
	if (!old) {
		return;
	}
	// Cleared first, so listeners find no active control; the widget is not touched after the
	// signal, since they may have deleted it.
	activeControl = nullptr;
	old->SendSignal(W_Deactivated);
}

// The neighbour found may refuse the focus (a disabled one); the focus is
// then cleared, so that no pointer to the hidden or dying widget remains.
void UIWindowManager::DeactivateCurrentSmart()
{
	UIWidget *const leaving = activeControl;
	if (!leaving) {
		return;
	}
	// Looks for a neighbour at the widget's own level first and then one level higher each time.
	// Among the siblings it tries the earlier ones from the nearest back, then the later ones from
	// the end: with five children and the third leaving, the order is 2, 1, 5, 4.
	for (UIWidget *w = leaving; w; w = w->parent) {
		UIWidget *p = w->parent;
		// Children of a dying parent are about to go as well, so the search moves up past it.
		if (!p || p->IsDying()) {
			continue;
		}
		UIWidget *found = nullptr;
		for (UIWidget *s = p->getPrevChild(w); s && !found; s = p->getPrevChild(s)) {
			if (s->CanActivate()) {
				found = s;
			}
		}
		for (int i = p->children.NumObjects(); i >= 1 && !found; i--) {
			UIWidget *c = p->children.ObjectAt(i);
			if (c == w) {
				break;
			}
			if (c->CanActivate()) {
				found = c;
			}
		}
		if (found) {
			ActivateControl(found);
			// The focus did not move, so the neighbour turned it down.
			if (activeControl == leaving) {
				DeactivateCurrentControl();
			}
			return;
		}
	}
	DeactivateCurrentControl();
}

UIWidget *UIWindowManager::FindNextControl(UIWidget *w)
{
	// Walks the tree depth first, a widget before its children and those before its next sibling,
	// and returns the first enabled one after w that can take the focus. Null starts at the top;
	// the end of the tree gives null, with no wrap.
	UIWidget *at = w ? w : this;
	for (;;) {
		UIWidget *next = at->getFirstChild();
		// With no child to enter, climbs until some ancestor has a next sibling. Stopping at the
		// manager keeps the walk inside its own tree.
		for (UIWidget *up = at; !next; up = up->parent) {
			if (!up || up == this) {
				return nullptr;
			}
			next = up->getNextSibling();
		}
		at = next;
		if (at->isEnabled() && at->CanActivate()) {
			return at;
		}
	}
}

UIWidget *UIWindowManager::FindPrevControl(UIWidget *w)
{
	// Repeats the forward walk from the start and remembers the control before the current one, so
	// both directions share one order.
	UIWidget *prev = nullptr;
	for (UIWidget *c = FindNextControl(nullptr); c; c = FindNextControl(c)) {
		if (w && c == w) {
			return prev;
		}
		prev = c;
	}
	// Null asks for the last control of all. A widget that the walk never met has no predecessor.
	return w ? nullptr : prev;
}

/*
==============================================================================
Keys
==============================================================================
*/

// The top-level child that holds w; none for the window manager itself or
// a widget outside the tree.
UIWidget *UIWindowManager::TopLevelOf(UIWidget *w) const
{
	for (UIWidget *c = w; c && c != this; c = c->parent) {
		if (c->parent == this) {
			return c;
		}
	}
	return nullptr;
}

void UIWindowManager::CycleWindows()
{
	UIWidget *current = TopLevelOf(activeControl);
	// Zero when nothing is active; the first loop then covers the whole list and the second does
	// nothing. With four windows and the second active, the order tried is 3, 4, 1.
	const int at = current ? children.IndexOfObject(current) : 0;
	const int count = children.NumObjects();
	auto takes = [](const UIWidget *c) { return !(c->flags & UIFLAG_ALWAYSONBOTTOM) && c->CanActivate(); };
	for (int i = at + 1; i <= count; i++) {
		if (takes(children.ObjectAt(i))) {
			ActivateControl(children.ObjectAt(i));
			return;
		}
	}
	for (int i = 1; i < at; i++) {
		if (takes(children.ObjectAt(i))) {
			ActivateControl(children.ObjectAt(i));
			return;
		}
	}
}

bool UIWindowManager::KeyEvent(int key, unsigned time)
{
	// Comes before everything else, so windows can be switched even while a widget waits for a
	// key. Every path of this method returns true: the manager uses up all keys.
	if (key == K_TAB && uii.IsKeyDown(K_CTRL)) {
		CycleWindows();
		return true;
	}
	if (bindWidget) {
		// The result is ignored on purpose of the capture: arrows and tab have to reach the
		// waiting widget as keys to bind, not move the focus.
		bindWidget->KeyEvent(key, time);
		return true;
	}
	if (activeControl && activeControl->KeyEvent(key, time)) {
		return true;
	}
	// Looked up after the control has seen the key, because its handler may have moved or cleared
	// the focus.
	UIWidget *top = TopLevelOf(activeControl);
	// Only a container keeps a tab order. With no focus, or under another kind of top-level
	// widget, the key ends here.
	if (!top || !top->inheritsFrom(&UIWidgetContainer::ClassInfo)) {
		return true;
	}
	UIWidgetContainer *container = static_cast<UIWidgetContainer *>(top);
	UIWidget *next = nullptr;
	switch (key) {
	case K_TAB:
	case K_DOWNARROW:
	case K_RIGHTARROW:
	case K_KP_DOWNARROW:
	case K_KP_RIGHTARROW:
		next = container->GetNextWidgetInOrder();
		break;
	case K_UPARROW:
	case K_LEFTARROW:
	case K_KP_UPARROW:
	case K_KP_LEFTARROW:
		next = container->GetPrevWidgetInOrder();
		break;
	default:
		break;
	}
	// Null when no child has the number stepped to; the focus then stays.
	if (next) {
		ActivateControl(next);
	}
	return true;
}

void UIWindowManager::CharEvent(int ch)
{
	if (activeControl) {
		activeControl->CharEvent(ch);
	}
}

/*
==============================================================================
Drawing and the cursor
==============================================================================
*/

void UIWindowManager::UpdateViews()
{
	// The background is drawn before the rest whatever its place in the list, the counterpart of
	// getResponder asking it last.
	if (UIWidget *background = Background()) {
		background->Display(frame, 1);
		for (int i = 1; i <= children.NumObjects(); i++) {
			UIWidget *child = children.ObjectAt(i);
			if (child != background) {
				child->Display(frame, 1);
			}
		}
	} else {
		Display(frame, 1);
	}
	if (cursorMaterial && cursorVisible && uid.guiMouse == 1) {
		DrawCursor();
	}
}

void UIWindowManager::DrawCursor()
{
	setCursor(cursorName.c_str());
	// Drawing the widgets has left other coordinates set, and the mouse position is measured on
	// the manager's frame.
	set2D();
	const float white[4] = {1, 1, 1, 1};
	uii.SetColor(white);
	uii.StretchPic((float)uid.mouseX, (float)uid.mouseY, 0, 0, 0, 0, 1, 1, cursorMaterial->handle);
	if (!font) {
		return;
	}
	font->setColor(UWhite);
	if (UI_GetCvarInt("ui_drawcoords", 0)) {
		char text[32];
		// The longest text is two numbers of 11 characters, a colon and the final zero, 24 bytes
		// in all, so 32 are enough.
		snprintf(text, sizeof(text), "%d:%d", uid.mouseX, uid.mouseY);
		font->Print((float)uid.mouseX + 10, (float)uid.mouseY - 10, text, -1);
	}
}

// The name is copied first: it may be the cursor's own name.
void UIWindowManager::setCursor(const char *shaderName)
{
	const str name(shaderName);
	cursorMaterial = RegisterShader(name);
	cursorName = name;
}

/*
==============================================================================
The shader registry
==============================================================================
*/

UIReggedMaterial *UIWindowManager::RegisterShader(const str &shaderName)
{
	// One entry for each name, so widgets that use the same shader share it. They hold the entry
	// and not its handle, which lets the handle be renewed beneath them.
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

void UIWindowManager::RefreshShader(const str &shaderName)
{
	for (int i = 1; i <= materials.NumObjects(); i++) {
		UIReggedMaterial *m = materials.ObjectAt(i);
		if (m->name == shaderName) {
			// The handle changes inside the existing entry, so every widget that points to it
			// draws with the new one. A name not seen before is simply registered.
			m->handle = uii.RefreshShaderNoMip(shaderName.c_str());
			return;
		}
	}
	RegisterShader(shaderName);
}

void UIWindowManager::RegisterShadersFromList()
{
	// Renews all handles in place and leaves the entries where they are, so the widgets' pointers
	// stay good.
	for (int i = 1; i <= materials.NumObjects(); i++) {
		UIReggedMaterial *m = materials.ObjectAt(i);
		m->handle = uii.RegisterShaderNoMip(m->name.c_str());
	}
}

/*
==============================================================================
Bindable commands
==============================================================================
*/

int UIWindowManager::AddBinding(str command)
{
	// Returns the index from 1 that the other binding calls expect. The same command added twice
	// gets the same index, so two widgets can share one entry.
	for (int i = 1; i <= bindings.NumObjects(); i++) {
		if (bindings.ObjectAt(i)->command == command) {
			return i;
		}
	}
	Binding *b = new Binding;
	b->command = command;
	uii.Key_GetKeysForCommand(command.c_str(), &b->key1, &b->key2);
	return bindings.AddObject(b);
}

// Indexes come from layout files: one outside the table is no binding, and
// must not reach the container, whose range check is a drop error.
Binding *UIWindowManager::BindingAt(int index) const
{
	return index >= 1 && index <= bindings.NumObjects() ? bindings.ObjectAt(index) : nullptr;
}

static bool BoundTo(int key, const str &command)
{
	const char *text = uii.Key_GetBinding(key);
	// A key with no binding text counts as bound to the empty command.
	return command == (text ? text : "");
}

str UIWindowManager::GetKeyStringForCommand(str command, int index, int secondary, int *key1, int *key2)
{
	Binding *b = BindingAt(index);
	// Index and command have to name the same entry; a mismatch gives this text and leaves key1
	// and key2 unwritten.
	if (!b || b->command != command) {
		return "Invalid Command";
	}
	// An empty slot, -1, may have been filled by a binding made elsewhere, so the key system is
	// asked again.
	if (b->key1 == -1 || b->key2 == -1) {
		uii.Key_GetKeysForCommand(command.c_str(), &b->key1, &b->key2);
	}
	// The second key is checked first because it moves up when the first has gone. If both are out
	// of date, key2 becomes -1 and key1 then takes that -1; the other order could move an outdated
	// key into first place.
	if (b->key2 != -1 && !BoundTo(b->key2, command)) {
		b->key2 = -1;
	}
	if (b->key1 != -1 && !BoundTo(b->key1, command)) {
		b->key1 = b->key2;
		b->key2 = -1;
	}
	const int key = secondary ? b->key2 : b->key1;
	str result("None");
	if (key != -1) {
		const char *keyName = uii.Key_KeynumToString(key);
		result = keyName ? keyName : "";
	}
	// Written after the clean-up above, so the caller gets the same keys as the text describes.
	// Either pointer may be null.
	if (key1) {
		*key1 = b->key1;
	}
	if (key2) {
		*key2 = b->key2;
	}
	return result;
}

void UIWindowManager::BindKeyToCommand(str command, int key, int index, int secondary)
{
	Binding *b = BindingAt(index);
	if (!b) {
		return;
	}
	if (command.length() && command != b->command) {
		warning("UIWindowManager::BindKeyToCommand", "Invalid bind command '%s' for widget command '%s' \n",
		        command.c_str(), b->command.c_str());
		return;
	}
	// An empty command only unbinds the key. The entry keeps its number until
	// GetKeyStringForCommand finds that the key no longer carries the command.
	if (!command.length()) {
		uii.Key_SetBinding(key, "");
		return;
	}
	if (secondary) {
		if (key == b->key2) {
			return;
		}
		uii.Key_SetBinding(b->key2, "");
		// A key that is already the first one is not entered twice. The old second key has lost
		// its binding by now, and GetKeyStringForCommand drops it from the entry at its next
		// check.
		if (key != b->key1) {
			b->key2 = key;
			uii.Key_SetBinding(key, command.c_str());
		}
		return;
	}
	if (key == b->key1) {
		return;
	}
	uii.Key_SetBinding(b->key1, "");
	// The second key is being promoted. With keys A and B and B chosen as first, both are unbound,
	// the second slot becomes -1 and B is bound again below, so that last call has to stay last.
	if (key == b->key2) {
		uii.Key_SetBinding(b->key2, "");
		b->key2 = -1;
	}
	b->key1 = key;
	uii.Key_SetBinding(key, command.c_str());
}

/*
==============================================================================
Menus
==============================================================================
*/

void UIWindowManager::CreateMenus()
{
	// Starts from nothing, so a repeated call leaves no doubled menus.
	menuManager.DeleteAllMenus();
	for (int i = 1; i <= children.NumObjects(); i++) {
		UIWidget *w = children.ObjectAt(i);
		if (!w->inheritsFrom(&UIWidgetContainer::ClassInfo)) {
			continue;
		}
		const UIWidgetContainer *c = static_cast<UIWidgetContainer *>(w);
		// The menu takes the container's name, and the flag and video mode are copied: a later
		// change in the container does not reach the menu until this runs again.
		Menu *m = new Menu(w->getName());
		m->setFullscreen(c->isFullscreen());
		m->setVidMode(c->getVidMode());
		m->AddMenuItem(w);
		// Menus start hidden. The container is added first so that hiding the menu has it to act
		// on.
		m->ForceHide();
	}
}
