// The base of every widget: a node of the widget tree with its frame, the
// screen and clipping rectangles derived from it, colours, border, material,
// title and font, visibility and focus rules, a slide and a fade, links to a
// cvar and a console command, and the commands of its menu.
#pragma once

#include "common/str.h"
#include "framework/container.h"
#include "ui/ucolor.h"
#include "ui/ui_geometry.h"
#include "ui/usignal.h"

class UIFont;
class UIReggedMaterial;

// A "borderstyle" layout line can choose the first three values. BORDERSTYLE_SOLID has no word in
// LayoutBorderStyle and is reached through setBorderStyle or the field.
typedef enum {
	BORDERSTYLE_NONE,
	BORDERSTYLE_3D,
	BORDERSTYLE_INDENT,
	BORDERSTYLE_SOLID
} borderstyle_t;

// DIR_NONE is both the default of a widget and the answer of UI_DirectionFromWord for a word it
// does not know.
typedef enum {
	DIR_NONE,
	DIR_FROM_LEFT,
	DIR_FROM_RIGHT,
	DIR_FROM_BOTTOM,
	DIR_FROM_TOP
} direction_t;

// "from_left", "from_right", "from_bottom" or "from_top" in any case; any
// other word is DIR_NONE.
direction_t UI_DirectionFromWord(const char *word);

typedef enum {
	MOTION_IN,
	MOTION_OUT
} motion_t;

// Each value is a bit of its own, because LayoutAlign ORs one in for every word it knows: "right
// bottom" gives 0x2 | 0x10 = 0x12.
#define UIALIGN_LEFT 0x1
#define UIALIGN_RIGHT 0x2
#define UIALIGN_TOP 0x8
#define UIALIGN_BOTTOM 0x10
#define UIALIGN_CENTERX 0x20
#define UIALIGN_CENTERY 0x40

// Bits of UIWidget::flags. One layout line may set several: "stretch vertical" leaves 0x1 | 0x4 |
// 0x40 = 0x45.
#define UIFLAG_STRETCH_VERTICAL 0x1
#define UIFLAG_STRETCH_HORIZONTAL 0x2
#define UIFLAG_NOPARENTCLIP 0x4
#define UIFLAG_TILESHADER 0x8
#define UIFLAG_ALWAYSONBOTTOM 0x10
#define UIFLAG_ALWAYSONTOP 0x20
#define UIFLAG_NOPARENTADJUST 0x40

extern mEvent W_Destroyed;
extern mEvent W_SizeChanged;
extern mEvent W_FrameChanged;
extern mEvent W_OriginChanged;
extern mEvent W_Activated;
extern mEvent W_Deactivated;
extern mEvent EV_Widget_Hide;
extern mEvent EV_Widget_Enable;
extern mEvent EV_Widget_Disable;
extern mEvent W_RealignWidget;
extern mEvent W_Draw;

// The words a layout file may use. uwidget_layout.cpp defines these with their argument formats,
// and each has a Layout handler in UIWidget that reads its arguments by number, counting from 1.
extern mEvent EV_Layout_Size;
extern mEvent EV_Layout_Rect;
extern mEvent EV_Layout_Name;
extern mEvent EV_Layout_Title;
extern mEvent EV_Layout_Font;
extern mEvent EV_Layout_BGColor;
extern mEvent EV_Layout_FGColor;
extern mEvent EV_Layout_Borderstyle;
extern mEvent EV_Layout_BorderColor;
extern mEvent EV_Layout_Shader;
extern mEvent EV_Layout_TileShader;
extern mEvent EV_Layout_HoverShader;
extern mEvent EV_Layout_FadeIn;
extern mEvent EV_Layout_StopSound;
extern mEvent EV_Layout_ClickSound;
extern mEvent EV_Layout_Stretch;
extern mEvent EV_Layout_InitData;
extern mEvent EV_Layout_Direction;
extern mEvent EV_Layout_Align;
extern mEvent EV_Layout_StuffCommand;
extern mEvent EV_Layout_LinkCvar;
extern mEvent EV_Layout_NoParentClipping;
extern mEvent EV_Layout_NoParentAdjustment;
extern mEvent EV_Widget_HideCommand;
extern mEvent EV_Widget_ShowCommand;
extern mEvent EV_Widget_OrderNumber;
extern mEvent EV_Layout_AliasCache;

// The widget arrives as a void pointer, so a handler has to cast it back to the widget type it was
// installed on.
typedef void (*widgetCommandHandler_t)(const char *value, void *widget);

class UIWidget : public USignal {
	CLASS_PROTOTYPE(UIWidget);

public:
	UIRect2D frame;
	// The position the layout asked for, kept apart from frame. LayoutRect and
	// UIWidgetContainer::AlignPosition store it right after setFrame, so the two agree once a
	// widget has been placed.
	UIPoint2D startingPos;
	UIPoint2D origin;
	UIRect2D screenFrame;
	UIPoint2D screenOrigin;
	UIRect2D clipRect;
	UIPoint2D clipOrigin;
	UColor backgroundColor;
	UColor foregroundColor;
	UBorderColor borderColor;
	borderstyle_t borderStyle = BORDERSTYLE_INDENT;
	bool visible = true;
	bool enabled = true;
	UIFont *font = nullptr;
	// Null for a widget outside the tree. The window manager's climbs towards the root test for it
	// at each step.
	UIWidget *parent = nullptr;
	// Indexed from 1 and kept from back to front: the window manager draws its own list upwards
	// from 1 and looks for the widget under the mouse downwards from the end.
	Container<UIWidget *> children;
	str name;
	bool allowActivate = false;
	// Empty means no cvar is linked, and LayoutInitData then does nothing.
	str linkCvarName;
	str savedCvarValue;
	str linkCommand;
	// Commands pile up here, one string for each "showcommand" line, while linkCommand holds a
	// single command that the next "stuffcommand" replaces.
	Container<str *> showCommands;  // owned
	Container<str *> hideCommands;  // owned
	str title;
	float indent = 10;
	float verticalIndent = 5;
	// Not owned. Both materials are entries of the window manager's shader registry, shared by
	// every widget that names the same shader, and they end with that registry.
	UIReggedMaterial *material = nullptr;
	UIReggedMaterial *hoverMaterial = nullptr;
	// Set by keyboard focus too: UIWindowManager::ActivateControl turns it on for the widget that
	// gains the focus and off for the one that loses it.
	bool hoverMaterialActive = false;
	direction_t direction = DIR_NONE;
	direction_t configuredDirection = DIR_NONE;
	motion_t motionType = MOTION_IN;
	float motionStartTime = 0;
	float fadeTime = 0;
	float alpha = 1;
	float localAlpha = 1;
	// Zero counts as not set, and LayoutFadeIn then fills in the fade time.
	float motionTime = 0;
	str stopSound;
	str clickSound;
	int align = 0;
	int flags = 0;
	// While this is set on a parent, DeactivateCurrentSmart does not look among its children for a
	// new holder of the focus.
	bool dying = false;
	// Place in the tab order of the container that is the direct parent; 0 stays out of it. The
	// container steps from 1 to the number of ordered children, so the numbers have to run 1, 2, 3
	// without a gap: with 1, 2 and 4 the count is 3, and step 3 finds no widget.
	int orderNum = 0;
	widgetCommandHandler_t commandHandler = nullptr;

	UIWidget();
	~UIWidget() override;
	// A copy would make two widgets the owners of the same command strings.
	UIWidget(const UIWidget &) = delete;
	UIWidget &operator=(const UIWidget &) = delete;

	virtual void Draw();
	virtual void FrameInitialized();
	virtual void AlignPosition();
	virtual void Shutdown();
	virtual void InitFrame(UIWidget *parentWidget, float x, float y, float w, float h, int border,
	                       const char *fontName);
	virtual void setBackgroundColor(const UColor &c, bool deriveBorder);
	virtual void setForegroundColor(const UColor &c);
	virtual void setBackgroundAlpha(float a);
	// True means the key was used. The window manager offers a key to the active control first and
	// moves along the tab order only when this returns false.
	virtual bool KeyEvent(int key, unsigned time);
	virtual void CharEvent(int ch);
	virtual void UpdateData();
	virtual void UpdateUIElement();
	virtual void LinkCvar(str cvarName);
	virtual void Realign();

	void InitFrame(UIWidget *parentWidget, const UIRect2D &r, int border, const char *fontName);

	// The tree.
	void setParent(UIWidget *p);
	UIWidget *getParent() const { return parent; }
	bool addChild(UIWidget *c);
	bool removeChild(UIWidget *c);
	UIWidget *getFirstChild() const;
	UIWidget *getNextChild(UIWidget *c) const;
	UIWidget *getPrevChild(UIWidget *c) const;
	UIWidget *getNextSibling() const;
	UIWidget *getPrevSibling() const;
	UIWidget *getPrevSibling(UIWidget *c) const;
	UIWidget *getLastSibling() const;
	UIWidget *findSibling(str siblingName) const;
	UIWidget *FindWidget(str widgetName) const;
	void BringToFront();
	void BringToFrontPropogated();
	void setAlwaysOnBottom(bool on);
	void setAlwaysOnTop(bool on);
	bool getAlwaysOnBottom() const { return (flags & UIFLAG_ALWAYSONBOTTOM) != 0; }
	bool getAlwaysOnTop() const { return (flags & UIFLAG_ALWAYSONTOP) != 0; }
	// Only adds bits; the ones already set stay.
	void AddFlag(int bits) { flags |= bits; }
	static void ArrangeWidgetList(Container<UIWidget *> &list);

	// Geometry.
	const UIRect2D &getFrame() const { return frame; }
	UISize2D getSize() const { return frame.size(); }
	const UIPoint2D &getOrigin() const { return origin; }
	// The same size with its corner at zero: a frame of 100, 50, 200, 30 gives 0, 0, 200, 30.
	UIRect2D getClientFrame() const { return UIRect2D(0, 0, frame.width, frame.height); }
	void setFrame(const UIRect2D &r);
	void setSize(const UISize2D &s);
	void setOrigin(const UIPoint2D &p);
	UIPoint2D getLocalPoint(const UIPoint2D &p) const;
	UIPoint2D getGlobalPoint(const UIPoint2D &p) const;
	UIPoint2D MouseEventToClientPoint(mEvent *ev);
	// Null means nothing here takes the point, and the window manager goes on to the next widget
	// behind.
	UIWidget *FindResponder(const UIPoint2D &p);
	void PropogateCoordinateSystem();

	// Drawing.
	void set2D();
	void Display(const UIRect2D &drawRect, float parentAlpha);
	void DrawTitle(float x, float y);
	int getTitleWidth() const;
	int getTitleHeight() const;

	// Visibility, enabling and focus.
	void setShow(bool show);
	// The widget's own flag alone; a hidden parent does not change the answer.
	bool getShow() const { return visible; }
	bool IsVisible() const { return visible; }
	void Hide(mEvent *ev);
	void Enable();
	void Disable();
	// Also the widget's own flag alone. The window manager drops mouse events for a disabled
	// widget and passes it over when it gives out the focus.
	bool isEnabled() const { return enabled; }
	void EnableEvent(mEvent *ev);
	void DisableEvent(mEvent *ev);
	void AllowActivate(bool allow) { allowActivate = allow; }
	bool CanActivate() const;
	bool IsActive() const;
	UIWidget *IsThisOrChildActive();
	void ActivateOrder();
	void SetHovermaterialActive(bool active) { hoverMaterialActive = active; }
	int getOrderNum() const { return orderNum; }

	// Names, texts and links.
	void setName(str n) { name = n; }
	const str &getName() const { return name; }
	void setTitle(str t) { title = t; }
	const str &getTitle() const { return title; }
	void setFont(const char *fontName);
	void LinkCommand(str command) { linkCommand = command; }
	void InitializeCommandHandler(widgetCommandHandler_t handler) { commandHandler = handler; }
	// Leaves UIFLAG_TILESHADER as it was, whereas the "shader" and "tileshader" layout lines set
	// the material and the flag together.
	void setMaterial(UIReggedMaterial *m) { material = m; }
	void setHoverMaterial(UIReggedMaterial *m) { hoverMaterial = m; }
	// Replaces the whole mask, while the "align" layout line adds to it.
	void setAlign(int bits) { align = bits; }
	int getAlign() const { return align; }
	void setBorderStyle(borderstyle_t style) { borderStyle = style; }
	borderstyle_t getBorderStyle() const { return borderStyle; }
	void setBorderColor(const UBorderColor &c) { borderColor = c; }
	const UBorderColor &getBorderColor() const { return borderColor; }
	const UColor &getBackgroundColor() const { return backgroundColor; }
	const UColor &getForegroundColor() const { return foregroundColor; }
	float getBackgroundAlpha() const { return alpha; }
	bool IsDying() const { return dying; }

	// Motion.
	void setDirection(direction_t d);
	direction_t getDirection() const { return direction; }
	void setMotionTime(float t) { motionTime = t; }
	float getMotionTime() const { return motionTime; }
	void setMotionType(motion_t t) { motionType = t; }
	motion_t getMotionType() const { return motionType; }
	void ResetMotion(motion_t type);
	void Motion();

	// Commands of the widget's menu.
	void ExecuteShowCommands();
	void ExecuteHideCommands();

	// A listener may delete widgets, the sender among them. Code that goes on using a widget after
	// the call has to hold it in an mSafePtr, as UIWindowManager::ActivateControl does.
	bool SendSignal(mEvent &signal);

	// Layout events.
	void LayoutSize(mEvent *ev);
	void LayoutRect(mEvent *ev);
	void LayoutName(mEvent *ev);
	void LayoutTitle(mEvent *ev);
	void LayoutFont(mEvent *ev);
	void LayoutBGColor(mEvent *ev);
	void LayoutFGColor(mEvent *ev);
	void LayoutBorderStyle(mEvent *ev);
	void LayoutBorderColor(mEvent *ev);
	void LayoutShader(mEvent *ev);
	void LayoutTileShader(mEvent *ev);
	void LayoutHoverShader(mEvent *ev);
	void LayoutFadeIn(mEvent *ev);
	void LayoutStopSound(mEvent *ev);
	void LayoutClickSound(mEvent *ev);
	void LayoutStretch(mEvent *ev);
	void LayoutInitData(mEvent *ev);
	void LayoutDirection(mEvent *ev);
	void LayoutAlign(mEvent *ev);
	void LayoutStuffCommand(mEvent *ev);
	void LayoutLinkCvar(mEvent *ev);
	void LayoutNoParentClipping(mEvent *ev);
	void LayoutNoParentAdjustment(mEvent *ev);
	void LayoutHideCommand(mEvent *ev);
	void LayoutShowCommand(mEvent *ev);
	void LayoutOrderNumber(mEvent *ev);
	void LayoutAliasCache(mEvent *ev);

private:
	void SetBand(int bit, bool on);
	UIRect2D AlignedFrame() const;
	UIPoint2D OffscreenStart() const;
	UIPoint2D ParentScreenOrigin() const;
	// Goes through setFrame instead of writing frame.x and frame.y, so a move takes the same path
	// as any other change of the rectangle.
	void SetFrameKeepSize(const UIPoint2D &p) { setFrame(UIRect2D(p.x, p.y, frame.width, frame.height)); }
};
