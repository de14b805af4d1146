// The widget base: the tree and its bands, screen and clipping rectangles,
// hit tests, frame signals, alignment, drawing, slides and fades, and what
// happens when widgets die.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/drop_error.h"
#include "tests/ui/support_host.h"
#include "ui/ufont.h"
#include "ui/uwidget.h"
#include "ui/uwinman.h"

using uitest::heard;
using uitest::Rect;
using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// Builds small trees of probe widgets under the window manager and checks them by reading their
// state back, by the signals that probes append to the shared heard list, and by the draw calls
// and sounds the host records. Many tests walk a table of cases, with a fresh widget per case or
// one widget carried from case to case. Because heard and host.draws pile up across steps, they
// are cleared just before the step under test. Time moves only through host.SetTime and
// host.Frame, so slides, fades and queued events happen at exact milliseconds.
class WidgetTest : public testing::Test {
protected:
	UIHost host;

	// A probe widget placed in `parent` (the root when null); the root
	// deletes it when the host ends.
	static UIProbeWidget *Make(const char *name, UIWidget *parent, const UIRect2D &r)
	{
		UIProbeWidget *w = new UIProbeWidget;
		w->setName(name);
		w->InitFrame(parent, r, BORDERSTYLE_NONE, nullptr);
		return w;
	}
	// The flags are assigned after the widget has joined its parent, so the final setFrame is what
	// makes the screen and clipping rectangles take them into account. Passing r to the first Make
	// would place the widget once without its flags.
	static UIProbeWidget *Make(const char *name, UIWidget *parent, const UIRect2D &r, int flags)
	{
		UIProbeWidget *w = Make(name, parent, UIRect2D());
		w->flags = flags;
		w->setFrame(r);
		return w;
	}
	// Joins the names in list order, which is how the band tests compare whole orders at once.
	// Container counts from 1, so the loop runs up to and including NumObjects.
	static std::string Names(const Container<UIWidget *> &list)
	{
		std::string text;
		for (int i = 1; i <= list.NumObjects(); i++) {
			text += (i > 1 ? " " : "") + std::string(list.ObjectAt(i)->getName().c_str());
		}
		return text;
	}
	// Cuts a logged draw call down to its name. A line without a space comes back whole, since
	// find then returns npos.
	static std::string Entry(const std::string &line) { return line.substr(0, line.find(' ')); }
};

}  // namespace

// Looks classes up by name as scripts would, then reads the defaults from an instance made through
// the class definition. That instance has no parent, so the test has to delete it itself.
TEST_F(WidgetTest, RegisteredWithDefaults)
{
	const struct {
		const char *name;
		const char *super;
	} classes[] = {{"UIWidget", "USignal"}, {"UIWidgetContainer", "UIWidget"}, {"UIWindowManager", "UIWidget"}};
	for (const auto &c : classes) {
		mClassDef *def = CL_getClass(c.name);
		ASSERT_NE(def, nullptr) << c.name;
		EXPECT_STREQ(def->superclass, c.super) << c.name;
	}

	UIWidget *w = static_cast<UIWidget *>(CL_getClass("UIWidget")->newInstance());
	EXPECT_EQ(Rect(w->getFrame()), "6 6 100 13");
	EXPECT_EQ(w->getBorderStyle(), BORDERSTYLE_INDENT);
	EXPECT_EQ(w->getBackgroundColor().r, UGrey.r);
	EXPECT_EQ(w->getForegroundColor().r, UWhite.r);
	// The dark border shade is derived from the background, at two thirds of its brightness.
	EXPECT_FLOAT_EQ(w->getBorderColor().dark.r, UGrey.r * 2 / 3);
	EXPECT_TRUE(w->getShow() && w->isEnabled() && !w->CanActivate());
	EXPECT_EQ(w->getParent(), nullptr);
	delete w;
	EXPECT_EQ(uWinMan.getBorderStyle(), BORDERSTYLE_NONE);
}

// A parent at screen (100, 100, 200, 100); each case places one child.
TEST_F(WidgetTest, ScreenAndClipRectangles)
{
	const struct {
		const char *what;
		UIRect2D frame;
		int flags;
		UIPoint2D parentOrigin;
		const char *screen;
		const char *clip;
	} cases[] = {
	    {"inside", {10, 10, 50, 20}, 0, {}, "110 110 50 20", "110 110 50 20"},
	    {"over the right edge", {180, 10, 50, 20}, 0, {}, "280 110 50 20", "280 110 20 20"},
	    {"not clipped", {180, 10, 50, 20}, UIFLAG_NOPARENTCLIP, {}, "280 110 50 20", "280 110 50 20"},
	    {"over the bottom edge", {10, 90, 50, 20}, 0, {}, "110 190 50 20", "110 190 50 10"},
	    {"wholly left", {-100, 10, 50, 20}, 0, {}, "0 110 50 20", "100 110 0 20"},
	    {"wholly above", {10, -50, 50, 20}, 0, {}, "110 50 50 20", "110 100 50 0"},
	    {"screen coordinates", {10, 10, 50, 20}, UIFLAG_NOPARENTADJUST, {}, "10 10 50 20", "100 100 0 0"},
	    {"scrolled parent", {10, 10, 50, 20}, 0, {5, 0}, "105 110 50 20", "105 110 50 20"},
	};
	for (const auto &c : cases) {
		UIProbeWidget *parent = Make("parent", nullptr, {100, 100, 200, 100});
		parent->setOrigin(c.parentOrigin);
		UIProbeWidget *child = Make("child", parent, c.frame, c.flags);
		EXPECT_EQ(Rect(child->screenFrame), c.screen) << c.what;
		EXPECT_EQ(Rect(child->clipRect), c.clip) << c.what;
		// Moving the parent carries the child along.
		parent->setFrame(UIRect2D(0, 0, 200, 100));
		// The parent now sits at 0, 0, so the child's screen x is its own x less the parent's
		// scroll: 10 - 5 = 5 in the scrolled case. A child in screen coordinates does not follow
		// the parent and is left out.
		if (!(c.flags & UIFLAG_NOPARENTADJUST)) {
			EXPECT_EQ(child->screenFrame.x, c.frame.x - c.parentOrigin.x) << c.what;
		}
		delete parent;
	}
}

// Left and top edges belong to a widget, right and bottom edges do not: the child covers 110 up to
// but not including 160, so 159.9 hits it and 160 falls through to the parent.
TEST_F(WidgetTest, FindResponderIsHalfOpen)
{
	UIProbeWidget *parent = Make("parent", nullptr, {100, 100, 200, 100});
	UIProbeWidget *child = Make("child", parent, {10, 10, 50, 20});
	// Its screen frame runs from 0 to 50, left of the parent at 100. The point (20, 115) lies
	// inside that frame but hits nothing, because hits go by the clipped area.
	UIProbeWidget *outside = Make("outside", parent, {-100, 10, 50, 20});
	const struct {
		UIPoint2D at;
		UIWidget *expected;
	} cases[] = {
	    {{110, 110}, child},    {{159.9f, 129.9f}, child}, {{160, 110}, parent},   {{110, 130}, parent},
	    {{100, 100}, parent},   {{300, 150}, nullptr},     {{150, 200}, nullptr},  {{99.9f, 150}, nullptr},
	    {{20, 115}, nullptr},   {{100, 115}, parent},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(parent->FindResponder(c.at), c.expected) << c.at.x << "," << c.at.y;
	}
	EXPECT_EQ(outside->clipRect.width, 0);
	// A hidden child lets the point through to its parent, and a hidden parent takes its whole
	// subtree out of the search.
	child->setShow(false);
	EXPECT_EQ(parent->FindResponder({110, 110}), parent);
	parent->setShow(false);
	EXPECT_EQ(parent->FindResponder({110, 110}), nullptr);
}

// setFrame signals a frame change even when the frame is the same, and adds a size change only
// when the width or height differs. setSize signals the size alone, and only if it is new;
// setOrigin signals neither.
TEST_F(WidgetTest, FrameSignals)
{
	UIProbeWidget *w = Make("w", nullptr, {10, 10, 50, 20});
	UIProbe probe("p");
	mEvent frameResponse(EV_UITest_Ping);
	mEvent sizeResponse(EV_UITest_Other);
	w->Connect(&probe, W_FrameChanged, frameResponse);
	w->Connect(&probe, W_SizeChanged, sizeResponse);
	const struct {
		const char *what;
		std::function<void()> change;
		Lines expected;
	} cases[] = {
	    {"same frame", [&] { w->setFrame(UIRect2D(10, 10, 50, 20)); }, {"p uitest_ping"}},
	    {"moved", [&] { w->setFrame(UIRect2D(0, 0, 50, 20)); }, {"p uitest_ping"}},
	    {"resized", [&] { w->setFrame(UIRect2D(0, 0, 51, 20)); }, {"p uitest_ping", "p uitest_other"}},
	    {"new size", [&] { w->setSize(UISize2D(60, 30)); }, {"p uitest_other"}},
	    {"same size", [&] { w->setSize(UISize2D(60, 30)); }, {}},
	    {"origin", [&] { w->setOrigin(UIPoint2D(3, 4)); }, {}},
	};
	// The cases share one widget and depend on their order: "same size" is silent only because
	// "new size" has already made it 60 by 30.
	for (const auto &c : cases) {
		heard.clear();
		c.change();
		EXPECT_EQ(heard, c.expected) << c.what;
	}
}

// Children are kept back to front in three bands: always on bottom, ordinary, always on top. Moves
// and sorts keep a widget inside its band.
TEST_F(WidgetTest, BandsAndOrder)
{
	UIProbeWidget *parent = Make("parent", nullptr, {0, 0, 100, 100});
	Make("W1", parent, {}, UIFLAG_ALWAYSONTOP);
	UIProbeWidget *w2 = Make("W2", parent, {});
	Make("W3", parent, {}, UIFLAG_ALWAYSONBOTTOM);
	UIProbeWidget *w4 = Make("W4", parent, {});
	// The flags were set before the widgets joined, so adding sorted them.
	EXPECT_EQ(Names(parent->children), "W3 W2 W4 W1");

	Container<UIWidget *> list;
	for (const char *name : {"W1", "W2", "W3", "W4"}) {
		list.AddObject(parent->FindWidget(name));
	}
	// The sort is stable: W2 and W4 share the middle band and keep the order they had in the list.
	UIWidget::ArrangeWidgetList(list);
	EXPECT_EQ(Names(list), "W3 W2 W4 W1");

	// W2 passes W4 but stops below W1, since the front of the ordinary band is as far as it can
	// go.
	w2->BringToFront();
	EXPECT_EQ(Names(parent->children), "W3 W4 W2 W1");
	w4->setAlwaysOnTop(true);
	EXPECT_EQ(Names(parent->children), "W3 W2 W4 W1");
	// The two settings exclude each other, so this call also clears the always-on-top flag set
	// just above.
	w4->setAlwaysOnBottom(true);
	EXPECT_FALSE(w4->getAlwaysOnTop());
	EXPECT_EQ(Names(parent->children), "W3 W4 W2 W1");
	// Writing the flags directly gets round the setters and leaves both bits on. W2 already stands
	// between the last bottom widget, W4, and the top widget, W1, so the order stays the same
	// whichever band it is counted in; what matters is that it is listed exactly once.
	w2->flags |= UIFLAG_ALWAYSONBOTTOM | UIFLAG_ALWAYSONTOP;
	UIWidget::ArrangeWidgetList(parent->children);
	EXPECT_EQ(Names(parent->children), "W3 W4 W2 W1");
}

// Covers the sibling and child walks at their ends, with null, and with a widget that belongs to
// another tree or to none.
TEST_F(WidgetTest, TreeWalks)
{
	UIProbeWidget *parent = Make("parent", nullptr, {0, 0, 100, 100});
	UIProbeWidget *a = Make("a", parent, {});
	UIProbeWidget *b = Make("b", parent, {});
	UIProbeWidget *c = Make("c", parent, {});
	// Shares its name with a child of parent, so that the search order of FindWidget shows in the
	// result.
	UIProbeWidget *deep = Make("b", a, {});
	UIProbeWidget stray;

	EXPECT_EQ(parent->getFirstChild(), a);
	EXPECT_EQ(parent->getNextChild(a), b);
	EXPECT_EQ(parent->getNextChild(c), nullptr);
	EXPECT_EQ(parent->getNextChild(&stray), nullptr);
	// A null argument gives the last child but one, b out of a, b, c, rather than the last.
	EXPECT_EQ(parent->getPrevChild(nullptr), b);
	EXPECT_EQ(parent->getPrevChild(a), nullptr);
	EXPECT_EQ(b->getNextSibling(), c);
	EXPECT_EQ(b->getPrevSibling(), a);
	// The last sibling is the last child other than the widget itself: b when asked of c, c when
	// asked of a, and null for an only child.
	EXPECT_EQ(c->getLastSibling(), b);
	EXPECT_EQ(a->getLastSibling(), c);
	EXPECT_EQ(deep->getLastSibling(), nullptr);
	EXPECT_EQ(c->findSibling("a"), a);
	EXPECT_EQ(c->findSibling("A"), nullptr);
	EXPECT_EQ(parent->FindWidget("b"), deep);  // depth first
	EXPECT_EQ(parent->FindWidget("parent"), nullptr);
	EXPECT_FALSE(parent->addChild(nullptr));
	// A widget that is already a child is refused, so it cannot be listed twice; removing a null
	// or a stranger is refused as well.
	EXPECT_FALSE(parent->addChild(a));
	EXPECT_FALSE(parent->removeChild(&stray));
	EXPECT_FALSE(parent->removeChild(nullptr));

	// Reparenting takes c out of its old parent and appends it to the new one. The b listed under
	// a afterwards is deep.
	c->setParent(a);
	EXPECT_EQ(Names(parent->children), "a b");
	EXPECT_EQ(Names(a->children), "b c");
	EXPECT_EQ(parent->getLocalPoint({15, 25}).x, 15);
	EXPECT_EQ(c->getGlobalPoint({1, 2}).y, c->screenFrame.y + 2);
}

// The screen is 640 by 480, so a 100 by 20 widget rests at 540 on the right, 270 when centred
// across, 230 when centred down and 460 at the bottom. When alignments conflict, one of them
// decides and the others leave no trace.
TEST_F(WidgetTest, AlignmentAndStretching)
{
	const struct {
		const char *what;
		int align;
		int flags;
		const char *frame;  // after AlignPosition and Realign alike
	} cases[] = {
	    {"right wins over left", UIALIGN_LEFT | UIALIGN_RIGHT, 0, "540 50 100 20"},
	    {"left after centre", UIALIGN_CENTERX | UIALIGN_LEFT, 0, "0 50 100 20"},
	    {"centred", UIALIGN_CENTERX | UIALIGN_CENTERY, 0, "270 230 100 20"},
	    {"bottom wins over top", UIALIGN_TOP | UIALIGN_BOTTOM, 0, "30 460 100 20"},
	    {"stretched both ways", 0, UIFLAG_STRETCH_VERTICAL | UIFLAG_STRETCH_HORIZONTAL, "0 0 640 480"},
	    {"stretched and aligned", UIALIGN_BOTTOM, UIFLAG_STRETCH_HORIZONTAL, "0 460 640 20"},
	    {"meaningless bit", 0x4, 0, "30 50 100 20"},
	};
	for (const auto &c : cases) {
		for (bool realign : {false, true}) {
			UIProbeWidget *w = Make("w", nullptr, {30, 50, 100, 20});
			w->setAlign(c.align);
			w->flags |= c.flags;
			// An impossible resting place as a marker, set after setAlign, so that a later value
			// other than -1 can only come from the call under test.
			w->startingPos = UIPoint2D(-1, -1);
			UIProbe probe("p");
			mEvent response(EV_UITest_Ping);
			w->Connect(&probe, W_FrameChanged, response);
			// The list still holds the signals of the previous round, which would spoil the count
			// below.
			heard.clear();
			if (realign) {
				w->Realign();
			} else {
				w->AlignPosition();
			}
			EXPECT_EQ(Rect(w->getFrame()), c.frame) << c.what;
			// Only Realign needs a bit, and only it records the resting place.
			const bool moved = !realign || (c.align & ~0x4) || c.flags;
			// Stretching and aligning together still end in a single frame signal, not one for
			// each step.
			EXPECT_EQ(heard.size(), moved ? 1u : 0u) << c.what << realign;
			EXPECT_EQ(w->startingPos.x, realign && moved ? w->getFrame().x : -1) << c.what;
			delete w;
		}
	}
}

// Border NONE keeps the log short: 2D window, white, background, material,
// hover material, the widget's own drawing, then its child.
TEST_F(WidgetTest, DisplayOrderAndAlpha)
{
	UIProbeWidget *w = Make("w", nullptr, {10.7f, 20.9f, 30.5f, 40.5f});
	w->setBackgroundColor(UColor(1, 0, 0, 0.5f), true);
	w->setForegroundColor(UColor(0, 1, 0, 0.5f));
	w->setMaterial(uWinMan.RegisterShader("pic"));
	w->setHoverMaterial(uWinMan.RegisterShader("hover"));
	w->SetHovermaterialActive(true);
	w->setBackgroundAlpha(0.5f);
	Make("child", w, {0, 0, 5, 5})->setBackgroundColor(UClear, false);
	host.draws.clear();
	host.Frame(0);
	// Window positions are whole pixels counted from the bottom of the screen: the lower edge 20.9
	// + 40.5 = 61.4 is cut to 61, and 480 - 61 = 419. Boxes inside the window keep their
	// fractions.
	const Lines expected = {
	    "Set2DWindow 10 419 30 40 0 30 40 0 -1 1",
	    "Scissor 10 419 30 40",
	    "SetColor 1 1 1 0.5",
	    "SetColor 1 0 0 0.125",
	    "DrawBox 0 0 30.5 40.5",
	    "SetColor 0 1 0 0.25",
	    "StretchPic 0 0 30.5 40.5 0 0 1 1 1",
	    "StretchPic 0 0 30.5 40.5 0 0 1 1 2",
	    "Draw w",
	    "Set2DWindow 10 455 5 5 0 5 5 0 -1 1",
	    "Scissor 10 455 5 5",
	    "SetColor 1 1 1 0.5",
	    "Draw child",
	};
	EXPECT_EQ(host.draws, expected);

	const struct {
		const char *what;
		std::function<void(UIWidget *)> setup;
		Lines entries;
	} cases[] = {
	    {"tiled material",
	     [](UIWidget *v) {
		     v->setMaterial(uWinMan.RegisterShader("pic"));
		     v->flags |= UIFLAG_TILESHADER;
	     },
	     {"Set2DWindow", "Scissor", "SetColor", "SetColor", "TilePic", "Draw"}},
	    {"hover material without the hover flag",
	     [](UIWidget *v) { v->setHoverMaterial(uWinMan.RegisterShader("hover")); },
	     {"Set2DWindow", "Scissor", "SetColor", "Draw"}},
	    {"solid border", [](UIWidget *v) { v->setBorderStyle(BORDERSTYLE_SOLID); },
	     {"Set2DWindow", "Scissor", "SetColor", "SetColor", "DrawBox", "SetColor", "DrawBox", "SetColor", "DrawBox",
	      "SetColor", "DrawBox", "Draw"}},
	    {"background", [](UIWidget *v) { v->setBackgroundColor(UBlack, false); },
	     {"Set2DWindow", "Scissor", "SetColor", "SetColor", "DrawBox", "Draw"}},
	    {"hidden", [](UIWidget *v) { v->setShow(false); }, {}},
	};
	for (const auto &c : cases) {
		// The first round deletes the widget of the first half together with its child. The widget
		// of the last round stays for the root to delete.
		delete w;
		w = Make("v", nullptr, {0, 0, 10, 10});
		// A clear background draws no box, so the boxes in the log come from what the case sets
		// up.
		w->setBackgroundColor(UClear, false);
		c.setup(w);
		host.draws.clear();
		host.Frame(0);
		Lines entries;
		for (const std::string &line : host.draws) {
			entries.push_back(Entry(line));
		}
		EXPECT_EQ(entries, c.entries) << c.what;
	}
}

// The 2D window keeps the child's full 50 pixels while the scissor stops at the parent's edge at
// 300, leaving 20. The origin (4, 6) shifts the coordinates inside it to -4 to 46 across and -6 to
// 14 down.
TEST_F(WidgetTest, TwoDWindowOfAClippedChild)
{
	UIProbeWidget *parent = Make("parent", nullptr, {100, 100, 200, 100});
	parent->setShow(false);
	UIProbeWidget *child = Make("child", parent, {180, 10, 50, 20});
	child->setOrigin(UIPoint2D(4, 6));
	host.draws.clear();
	// Called directly rather than through a frame, so the hidden parent does not keep the window
	// from being set.
	child->set2D();
	EXPECT_EQ(host.draws, (Lines{"Set2DWindow 280 350 50 20 -4 46 14 -6 -1 1", "Scissor 280 350 20 20"}));
}

// A slide runs in a straight line between the resting place and a spot just off the screen. From
// the left it starts at minus the width: -100 to 50 in one second is -25 at 500 ms. From the right
// it starts at 640, giving 345 halfway. A time of zero or NaN goes to the end position in the
// first frame.
TEST_F(WidgetTest, SlidesPlaceTheWidgetAndEndOnce)
{
	const struct {
		const char *what;
		direction_t dir;
		motion_t type;
		float motionTime;
		std::vector<std::pair<int, float>> positions;  // ms, x or y
		// Whether the end of the slide announces FrameInitialized, first from the widget and then
		// from its child. Slides in do, slides out do not.
		bool initialized;
	} cases[] = {
	    {"in from the left", DIR_FROM_LEFT, MOTION_IN, 1, {{0, -100}, {500, -25}, {1000, 50}, {1500, 50}}, true},
	    {"in from the right", DIR_FROM_RIGHT, MOTION_IN, 1, {{0, 640}, {500, 345}, {1000, 50}}, true},
	    {"in from the bottom", DIR_FROM_BOTTOM, MOTION_IN, 1, {{0, 480}, {500, 290}, {1000, 100}}, true},
	    {"in from the top", DIR_FROM_TOP, MOTION_IN, 1, {{0, -20}, {500, 40}, {1000, 100}}, true},
	    {"out to the left", DIR_FROM_LEFT, MOTION_OUT, 1, {{0, 50}, {500, -25}, {1000, -100}, {2000, -100}}, false},
	    {"out, no time", DIR_FROM_LEFT, MOTION_OUT, 0, {{0, -100}}, false},
	    {"in, no time", DIR_FROM_LEFT, MOTION_IN, 0, {{0, 50}}, true},
	    {"in, no number", DIR_FROM_LEFT, MOTION_IN, NAN, {{0, 50}}, true},
	};
	for (const auto &c : cases) {
		UIProbeWidget *w = Make("w", nullptr, {50, 100, 100, 20});
		Make("c", w, {0, 0, 5, 5});
		w->setDirection(c.dir);
		w->setMotionTime(c.motionTime);
		w->stopSound = "stop.wav";
		host.sounds.clear();
		// The times in the table count from the start of the motion, and the previous case left
		// the clock later, so it goes back to 0 before ResetMotion.
		host.SetTime(0);
		w->ResetMotion(c.type);
		heard.clear();
		for (const auto &[ms, at] : c.positions) {
			host.Frame(ms);
			const bool vertical = c.dir == DIR_FROM_BOTTOM || c.dir == DIR_FROM_TOP;
			EXPECT_FLOAT_EQ(vertical ? w->getFrame().y : w->getFrame().x, at) << c.what << " at " << ms;
		}
		// The direction falls back to none once the slide is over. The frames some cases run after
		// that must not play the stop sound or signal a second time.
		EXPECT_EQ(w->getDirection(), DIR_NONE) << c.what;
		EXPECT_EQ(host.sounds, Lines{"play stop.wav"}) << c.what;
		EXPECT_EQ(heard, c.initialized ? (Lines{"w FrameInitialized", "c FrameInitialized"}) : Lines{}) << c.what;
		delete w;
	}
}

// Alpha is the elapsed share of fadeTime, or what is left of it when fading out: 500 ms of 2 s
// gives 0.25 in and 0.75 out. It holds at 0 or 1 afterwards, and a NaN time counts as finished at
// once.
TEST_F(WidgetTest, FadesFollowTheClock)
{
	const struct {
		motion_t type;
		float fadeTime;
		std::vector<std::pair<int, float>> alphas;
	} cases[] = {
	    {MOTION_OUT, 2, {{0, 1}, {500, 0.75f}, {2000, 0}, {3000, 0}}},
	    {MOTION_IN, 2, {{500, 0.25f}, {2000, 1}, {5000, 1}}},
	    {MOTION_IN, NAN, {{500, 1}}},
	};
	for (const auto &c : cases) {
		UIProbeWidget *w = Make("w", nullptr, {0, 0, 10, 10});
		w->fadeTime = c.fadeTime;
		host.SetTime(0);
		w->ResetMotion(c.type);
		for (const auto &[ms, alpha] : c.alphas) {
			host.Frame(ms);
			EXPECT_FLOAT_EQ(w->getBackgroundAlpha(), alpha) << c.type << " at " << ms;
			EXPECT_FLOAT_EQ(w->localAlpha, alpha);
		}
		delete w;
	}
}

// Deleting the active widget first signals its deactivation, then destroys its children from last
// to first, and only then signals its own destruction.
TEST_F(WidgetTest, DestructionOrder)
{
	UIProbeWidget *top = Make("top", nullptr, {0, 0, 100, 100});
	UIProbeWidget *w = Make("w", top, {0, 0, 50, 50});
	Make("a", w, {});
	Make("b", w, {});
	w->setFont("verdana-12");
	UIProbe wProbe("w");
	UIProbe aProbe("a");
	UIProbe bProbe("b");
	mEvent destroyed(EV_UITest_Ping);
	mEvent deactivated(EV_UITest_Other);
	w->Connect(&wProbe, W_Destroyed, destroyed);
	w->Connect(&wProbe, W_Deactivated, deactivated);
	w->FindWidget("a")->Connect(&aProbe, W_Destroyed, destroyed);
	w->FindWidget("b")->Connect(&bProbe, W_Destroyed, destroyed);
	bool unlinked = false;
	// Looks at the tree from inside the signal: by the time w reports its destruction, its parent
	// no longer lists it. The probe hears the deactivation too, so the event number picks out the
	// right call.
	wProbe.onHeard = [&](mEvent *ev) {
		if (ev->eventNumber == EV_UITest_Ping.eventNumber) {
			unlinked = top->children.NumObjects() == 0;
		}
	};
	// Set directly, so no activation takes place and the first thing heard comes from the delete.
	uWinMan.activeControl = w;
	heard.clear();
	delete w;
	EXPECT_EQ(heard, (Lines{"w uitest_other", "b uitest_ping", "a uitest_ping", "w uitest_ping"}));
	EXPECT_TRUE(unlinked);
	// The window manager must not keep a pointer to the dead widget.
	EXPECT_EQ(uWinMan.ActiveControl(), nullptr);
}

TEST_F(WidgetTest, FontsAndTitles)
{
	UIProbeWidget *w = Make("w", nullptr, {0, 0, 100, 20});
	w->setFont("verdana-12");
	w->setTitle("abc");
	EXPECT_EQ(w->getTitleWidth(), 18);
	EXPECT_EQ(w->getTitleHeight(), 12);
	host.draws.clear();
	w->setForegroundColor(UColor(0, 0, 1, 1));
	// Coordinates are cut towards zero, so 3.9 becomes 3 and -0.5 becomes 0, not -1.
	w->DrawTitle(3.9f, -0.5f);
	EXPECT_EQ(host.draws, (Lines{"SetColor 0 0 1 1", "DrawString verdana-12 \"abc\" 3 0 -1"}));

	// A failed load raises an error and still leaves the font pointer null instead of the old
	// font. Measuring a title then gives 0, and drawing one must cope without a font.
	EXPECT_EQ(vexltest::DropError([&] { w->setFont("nosuch"); }), "Couldn't load font nosuch\n");
	EXPECT_EQ(w->font, nullptr);
	EXPECT_EQ(w->getTitleWidth(), 0);
	w->DrawTitle(0, 0);
	delete w;  // no font left to free twice
}

// Disabling takes effect at once for the widget and its child, while hiding waits in the event
// queue. Enabling undoes both without needing a frame.
TEST_F(WidgetTest, DisableHidesAtTheNextPendingEvents)
{
	UIProbeWidget *w = Make("w", nullptr, {0, 0, 10, 10});
	Make("c", w, {});
	host.SetTime(100);
	w->Disable();
	EXPECT_TRUE(w->getShow());
	EXPECT_FALSE(w->isEnabled() || w->FindWidget("c")->isEnabled());
	host.draws.clear();
	// The clock has not moved since Disable, so the hiding is due right away, and it runs before
	// drawing, which is why nothing is logged.
	host.Frame(100);
	EXPECT_FALSE(w->getShow() || w->FindWidget("c")->getShow());
	EXPECT_TRUE(host.draws.empty());
	w->Enable();
	EXPECT_TRUE(w->getShow() && w->FindWidget("c")->isEnabled());
}

// Deletes widgets that still have a queued event or a running slide, then lets time pass so that
// anything still referring to them would come due.
TEST_F(WidgetTest, HostileDeletions)
{
	const struct {
		const char *what;
		std::function<void(UIWidget *)> before;
	} cases[] = {
	    {"hide pending", [](UIWidget *w) { w->Disable(); }},
	    {"mid-slide",
	     [&](UIWidget *w) {
		     w->setDirection(DIR_FROM_LEFT);
		     w->setMotionTime(1);
		     w->ResetMotion(MOTION_IN);
		     host.Frame(500);
	     }},
	    {"removed through the queue", [](UIWidget *w) { w->PostEvent(mEV_Remove, 0); }},
	};
	for (const auto &c : cases) {
		host.SetTime(0);
		UIProbeWidget *w = Make("w", nullptr, {0, 0, 10, 10});
		c.before(w);
		// In the queued case the remove event deletes the widget during the next frame, so
		// deleting it here as well would free it twice.
		if (std::string(c.what) != "removed through the queue") {
			delete w;
		}
		// Both times lie past the end of the one-second slide, and the second frame catches work
		// put off by the first.
		host.Frame(1000);
		host.Frame(2000);
		EXPECT_EQ(uWinMan.children.NumObjects(), 0) << c.what;
	}
}
