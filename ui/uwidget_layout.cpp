// The layout events every widget answers: each line of a widget's block in a
// layout file becomes one of these events, with the line's words as its
// arguments.
#include <cstring>

#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/uwidget.h"
#include "ui/uwidgetcontainer.h"
#include "ui/uwinman.h"

// The first string is the word used in the layout file and the third lists the argument types.
// "size" and "rect" take the same four numbers and end in the same handler.
mEvent EV_Layout_Size("size", EVFLAG_DEFAULT, "ffff", "x y width height", "Set the size of the widget");
mEvent EV_Layout_Rect("rect", EVFLAG_DEFAULT, "ffff", "x y width height", "Set the rect of the widget");
mEvent EV_Layout_Name("name", EVFLAG_DEFAULT, "s", "name", "Set the name of the widget");
mEvent EV_Layout_Title("title", EVFLAG_DEFAULT, "s", "title",
                       "Set the title of the widget to be displayed in the center of it");
mEvent EV_Layout_Font("font", EVFLAG_DEFAULT, "s", "title", "Set the font of the widget");
mEvent EV_Layout_BGColor("bgcolor", EVFLAG_DEFAULT, "ffff", "red green blue alpha",
                         "Set the background color of the widget");
mEvent EV_Layout_FGColor("fgcolor", EVFLAG_DEFAULT, "ffff", "red green blue alpha",
                         "Set the foreground color of the widget");
mEvent EV_Layout_Borderstyle("borderstyle", EVFLAG_DEFAULT, "s", "style",
                             "Set the borderstyle of the widget(NONE, 3D_BORDER, INDENT_BORDER) ");
mEvent EV_Layout_BorderColor("bordercolor", EVFLAG_DEFAULT, "ffff", "red green blue alpha",
                             "Set the border color of the widget");
mEvent EV_Layout_Shader("shader", EVFLAG_DEFAULT, "s", "shaderName",
                        "Set the shader to draw on the background of the widget");
mEvent EV_Layout_TileShader("tileshader", EVFLAG_DEFAULT, "s", "shaderName",
                            "Set the shader to draw tiled on the background of the widget");
mEvent EV_Layout_HoverShader("hovershader", EVFLAG_DEFAULT, "s", "shaderName",
                             "Set the shader to on the background of the widget when the mouse is over the widget");
mEvent EV_Layout_FadeIn("fadein", EVFLAG_DEFAULT, "f", "fadetime",
                        "Set the amount of time it takes for the widget to fade in");
mEvent EV_Layout_StopSound("stopsound", EVFLAG_DEFAULT, "s", "soundName",
                           "Set the sound to be played when the widget stops moving");
mEvent EV_Layout_ClickSound("clicksound", EVFLAG_DEFAULT, "s", "soundName",
                            "Set the sound to be played when the widget is clicked");
mEvent EV_Layout_Stretch("stretch", EVFLAG_DEFAULT, "s", "stretchdir",
                         "Set the widget to be stretched horizontally or vertically across the screen");
mEvent EV_Layout_InitData("initdata", EVFLAG_DEFAULT, "s", "datastring",
                          "Set the linkcvar to be initialized to this value");
// A capital letter marks an argument that may be left out, so LayoutDirection checks the count
// before it reads the time.
mEvent EV_Layout_Direction("direction", EVFLAG_DEFAULT, "sF", "direction time",
                           "Set the direction the widget will appear from on the screen\n"
                           "(from_top, from_bottom, from_left, or from_right)\n"
                           "Time is specified to determine how fast the widget will scroll in\n");
mEvent EV_Layout_Align("align", EVFLAG_DEFAULT, "s", "alignment",
                       "Set the side of the screen to align the widget(left right top bottom)");
mEvent EV_Layout_StuffCommand("stuffcommand", EVFLAG_DEFAULT, "s", "command",
                              "Set the command to be stuffed when the widget is clicked");
mEvent EV_Layout_LinkCvar("linkcvar", EVFLAG_DEFAULT, "s", "cvarname",
                          "Set the cvar that will be updated when the widget is changed");
// No format string: the word stands alone on its line and its handler ignores the event.
mEvent EV_Layout_NoParentClipping("noparentclip", EVFLAG_DEFAULT, nullptr, nullptr,
                                  "Set the widget to not be clipped by the parent widget");
mEvent EV_Layout_NoParentAdjustment("noparentadjust", EVFLAG_DEFAULT, nullptr, nullptr,
                                    "Set the widget to not be adjusted by the parent widget");
mEvent EV_Widget_HideCommand("hidecommand", EVFLAG_DEFAULT, "s", "command",
                             "Set a command to be executed when the widget is hidden");
mEvent EV_Widget_ShowCommand("showcommand", EVFLAG_DEFAULT, "s", "command",
                             "Set a command to be executed when the widget is shown");
// "d" is no letter of the event framework; the handler reads an integer.
mEvent EV_Widget_OrderNumber("ordernumber", EVFLAG_DEFAULT, "d", "num",
                             "Set the order the widget should be activated in");
// Two words are required and up to six more may follow, which LayoutAliasCache joins into one
// parameter string.
mEvent EV_Layout_AliasCache("aliascache", EVFLAG_DEFAULT, "ssSSSSSS",
                            "alias realPath arg1 arg2 arg3 arg4 arg5 arg6",
                            "Create an alias to the specified path and cache the resource");

// Expects the four numbers in the order red, green, blue, alpha, as the colour events declare
// them: "1 0 0 0.5" is a half transparent red.
static UColor ColorArguments(mEvent *ev)
{
	return UColor(ev->GetFloat(1), ev->GetFloat(2), ev->GetFloat(3), ev->GetFloat(4));
}

// All the event's arguments joined with nothing between them.
static str JoinedArguments(mEvent *ev)
{
	str text;
	for (int i = 1; i <= ev->NumArgs(); i++) {
		// No space is put back between the words: "pushmenu" and "main" as two arguments would
		// become "pushmenumain". A command that contains spaces has to arrive as one argument.
		text += ev->GetString(i);
	}
	return text;
}

// Sets the position as well as the size, since it takes all four numbers of a rectangle.
void UIWidget::LayoutSize(mEvent *ev)
{
	LayoutRect(ev);
}

// Any other number of arguments is silently no rectangle at all.
void UIWidget::LayoutRect(mEvent *ev)
{
	if (ev->NumArgs() != 4) {
		return;
	}
	const UIRect2D r(ev->GetFloat(1), ev->GetFloat(2), ev->GetFloat(3), ev->GetFloat(4));
	setFrame(r);
	// Remembers the place from the layout apart from the frame: "10 20 200 40" gives that frame
	// and a starting position of 10, 20.
	startingPos = r.pos();
}

void UIWidget::LayoutName(mEvent *ev)
{
	setName(ev->GetString(1));
}

void UIWidget::LayoutTitle(mEvent *ev)
{
	setTitle(ev->GetString(1));
}

void UIWidget::LayoutFont(mEvent *ev)
{
	setFont(ev->GetString(1));
}

void UIWidget::LayoutBGColor(mEvent *ev)
{
	// The second argument asks for the border colour to be derived from the background;
	// LayoutBorderColor sets a border colour by itself.
	setBackgroundColor(ColorArguments(ev), true);
}

void UIWidget::LayoutFGColor(mEvent *ev)
{
	setForegroundColor(ColorArguments(ev));
}

// The words match in any case. An unknown one keeps the style the widget already has, which is
// BORDERSTYLE_INDENT unless something changed it.
void UIWidget::LayoutBorderStyle(mEvent *ev)
{
	const char *word = ev->GetString(1);
	if (!Q_stricmp(word, "NONE")) {
		borderStyle = BORDERSTYLE_NONE;
	} else if (!Q_stricmp(word, "3D_BORDER")) {
		borderStyle = BORDERSTYLE_3D;
	} else if (!Q_stricmp(word, "INDENT_BORDER")) {
		borderStyle = BORDERSTYLE_INDENT;
	}
}

void UIWidget::LayoutBorderColor(mEvent *ev)
{
	setBorderColor(UBorderColor(ColorArguments(ev)));
}

void UIWidget::LayoutShader(mEvent *ev)
{
	material = uWinMan.RegisterShader(ev->GetString(1));
	// Material and flag change together, so of a "shader" and a "tileshader" line the later one
	// decides both what is drawn and whether it is tiled.
	flags &= ~UIFLAG_TILESHADER;
}

void UIWidget::LayoutTileShader(mEvent *ev)
{
	material = uWinMan.RegisterShader(ev->GetString(1));
	flags |= UIFLAG_TILESHADER;
}

// Independent of the normal material: the tile flag is left alone here.
void UIWidget::LayoutHoverShader(mEvent *ev)
{
	hoverMaterial = uWinMan.RegisterShader(ev->GetString(1));
}

void UIWidget::LayoutFadeIn(mEvent *ev)
{
	fadeTime = ev->GetFloat(1);
	// The fade lends its time to the motion only if no motion time is set. "fadein 0.5" alone
	// gives both 0.5; together with "direction from_left 2" the motion time is 2 whichever line
	// comes first, because LayoutDirection overwrites it and this test leaves it alone.
	if (motionTime == 0) {
		motionTime = fadeTime;
	}
}

void UIWidget::LayoutStopSound(mEvent *ev)
{
	stopSound = ev->GetString(1);
	// The sound is registered while the layout is read, not when the widget first comes to a stop.
	uii.S_RegisterSound(stopSound.c_str());
}

void UIWidget::LayoutClickSound(mEvent *ev)
{
	clickSound = ev->GetString(1);
	uii.S_RegisterSound(clickSound.c_str());
}

void UIWidget::LayoutStretch(mEvent *ev)
{
	const char *word = ev->GetString(1);
	// Repeated lines add up, so "vertical" followed by "horizontal" equals "both".
	if (!Q_stricmp(word, "vertical")) {
		flags |= UIFLAG_STRETCH_VERTICAL;
	} else if (!Q_stricmp(word, "horizontal")) {
		flags |= UIFLAG_STRETCH_HORIZONTAL;
	} else if (!Q_stricmp(word, "both")) {
		flags |= UIFLAG_STRETCH_VERTICAL | UIFLAG_STRETCH_HORIZONTAL;
	}
	// Set for any word, known or not: a widget sized by the screen cannot keep to its parent's
	// clipping and coordinates.
	flags |= UIFLAG_NOPARENTCLIP | UIFLAG_NOPARENTADJUST;
}

void UIWidget::LayoutInitData(mEvent *ev)
{
	// The value goes straight to the cvar and is not kept in the widget. The "linkcvar" line
	// therefore has to stand before "initdata" in the block; without a link the value is dropped.
	if (linkCvarName.length()) {
		uii.UI_Cvar_Set(linkCvarName.c_str(), ev->GetString(1));
	}
}

direction_t UI_DirectionFromWord(const char *word)
{
	static const struct {
		const char *word;
		direction_t dir;
	} words[] = {
	    {"from_bottom", DIR_FROM_BOTTOM},
	    {"from_top", DIR_FROM_TOP},
	    {"from_left", DIR_FROM_LEFT},
	    {"from_right", DIR_FROM_RIGHT},
	};
	// The table is searched in order without regard to case, and DIR_NONE is what remains when no
	// entry matches.
	for (const auto &w : words) {
		if (!Q_stricmp(word, w.word)) {
			return w.dir;
		}
	}
	return DIR_NONE;
}

void UIWidget::LayoutDirection(mEvent *ev)
{
	setDirection(UI_DirectionFromWord(ev->GetString(1)));
	// Without a time the motion time stays as it is, perhaps one that "fadein" supplied.
	if (ev->NumArgs() > 1) {
		setMotionTime(ev->GetFloat(2));
	}
	// A widget that slides in from the screen's edge crosses ground outside its parent, where the
	// parent's clipping would cut it off.
	flags |= UIFLAG_NOPARENTCLIP;
}

// A container places itself on the screen; any other widget aligned to the
// screen leaves its parent's coordinates and clipping.
void UIWidget::LayoutAlign(mEvent *ev)
{
	static const struct {
		const char *word;
		int bit;
	} words[] = {
	    {"left", UIALIGN_LEFT},       {"right", UIALIGN_RIGHT},     {"top", UIALIGN_TOP},
	    {"bottom", UIALIGN_BOTTOM},   {"centerx", UIALIGN_CENTERX}, {"centery", UIALIGN_CENTERY},
	};
	// One line may hold several words and several lines add up, since bits are only ever ORed in.
	// A word that is not in the table is passed over.
	for (int i = 1; i <= ev->NumArgs(); i++) {
		const char *word = ev->GetString(i);
		for (const auto &w : words) {
			if (!Q_stricmp(word, w.word)) {
				align |= w.bit;
			}
		}
	}
	if (!inheritsFrom(&UIWidgetContainer::ClassInfo)) {
		flags |= UIFLAG_NOPARENTCLIP | UIFLAG_NOPARENTADJUST;
	}
}

void UIWidget::LayoutStuffCommand(mEvent *ev)
{
	// One command for each widget: a second "stuffcommand" line replaces the first.
	LinkCommand(ev->GetString(1));
}

void UIWidget::LayoutLinkCvar(mEvent *ev)
{
	LinkCvar(ev->GetString(1));
}

void UIWidget::LayoutNoParentClipping(mEvent *)
{
	flags |= UIFLAG_NOPARENTCLIP;
}

void UIWidget::LayoutNoParentAdjustment(mEvent *)
{
	flags |= UIFLAG_NOPARENTADJUST;
}

void UIWidget::LayoutHideCommand(mEvent *ev)
{
	// Each line appends one more string, allocated here and owned by the widget from then on.
	// LayoutShowCommand does the same for the other list.
	hideCommands.AddObject(new str(JoinedArguments(ev)));
}

void UIWidget::LayoutShowCommand(mEvent *ev)
{
	showCommands.AddObject(new str(JoinedArguments(ev)));
}

void UIWidget::LayoutOrderNumber(mEvent *ev)
{
	// Zero, the default, keeps the widget out of its container's tab order.
	orderNum = ev->GetInteger(1);
}

void UIWidget::LayoutAliasCache(mEvent *ev)
{
	// Alias and path are both needed; with fewer words no alias is made.
	if (ev->NumArgs() < 2) {
		return;
	}
	str parameters;
	// The optional words start at the third argument. Each is followed by a space, the last one
	// too, so "a" and "b" become "a b " and no words at all give an empty string.
	for (int i = 3; i <= ev->NumArgs(); i++) {
		parameters += ev->GetString(i);
		parameters += " ";
	}
	const str realPath = ev->GetString(2);
	uii.Alias_Add(ev->GetString(1), realPath.c_str(), parameters.c_str());
	// Only paths that contain one of these two lower-case endings are registered as sounds; for
	// any other resource the alias alone is added.
	if (strstr(realPath.c_str(), ".wav") || strstr(realPath.c_str(), ".mp3")) {
		uii.S_RegisterSound(realPath.c_str());
	}
}
