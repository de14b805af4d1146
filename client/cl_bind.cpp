// The bind-menu file: one keyword a line, each an event of "bindlistener"
// whose handler sets fields of the definition being read.
#include "client/cl_bind.h"

#include <memory>
#include <vector>

#include "common/common.h"
#include "framework/script.h"
#include "ui/uwidget.h"
#include "ui/uwinman.h"

// Reads a bind-menu file into a bind_t by turning each line into an event and running its handler
// at once, so settings take effect in file order. CL_LoadBind drops the old rows and lends the
// definition to a temporary bindlistener, whose Load does the parsing. Handlers for plain
// integers, colors and sounds serve many keywords each and find their field by looking up the
// event number in a table of member pointers. Adding such a keyword therefore takes an mEvent, a
// row in Responses and a row in the matching field table.
mEvent EV_Bind_Header("header", EVFLAG_DEFAULT, "iss", "column_num name material", "Set the header of each column");
mEvent EV_Bind_Width("bind_width", EVFLAG_DEFAULT, "i", "width", "Width of the bind menu");
mEvent EV_Bind_Height("bind_height", EVFLAG_DEFAULT, "i", "height", "Height of the bind menu");
// In the argument string a capital letter marks an optional argument: the width is required, and
// the material may be left out, which FillWidth checks with NumArgs.
mEvent EV_Bind_FillWidth("bind_fillwidth", EVFLAG_DEFAULT, "iS", "width material",
                         "Width of the filling between widgets");
mEvent EV_Bind_CommandWidth("bind_commandwidth", EVFLAG_DEFAULT, "i", "width", "Width of the command item");
mEvent EV_Bind_CommandHeight("bind_commandheight", EVFLAG_DEFAULT, "i", "height", "Height of the command item");
mEvent EV_Bind_PrimaryKeyWidth("bind_primarykeywidth", EVFLAG_DEFAULT, "i", "width",
                               "Width of the primary key item");
mEvent EV_Bind_PrimaryKeyHeight("bind_primarykeyheight", EVFLAG_DEFAULT, "i", "height",
                                "Height of the primary key item");
mEvent EV_Bind_AlternateKeyWidth("bind_alternatekeywidth", EVFLAG_DEFAULT, "i", "width",
                                 "Width of the alternate key item");
mEvent EV_Bind_AlternateKeyHeight("bind_alternatekeyheight", EVFLAG_DEFAULT, "i", "height",
                                  "Height of the alternate key item");
mEvent EV_Bind_NewItem("binditem", EVFLAG_DEFAULT, "ss", "name command", "Create a new bind item in the interface");
// One word is required and five more are optional, which is where the limit of six in Align comes
// from.
mEvent EV_Bind_Align("align", EVFLAG_DEFAULT, "sSSSSS", "arg1 arg2 arg3 arg4 arg5 arg6",
                     "Set the alignment on the bind menu");
mEvent EV_Bind_TitleForegroundColor("titleforegroundcolor", EVFLAG_DEFAULT, "ffff", "r g b a",
                                    "Set the color for the title foreground");
mEvent EV_Bind_TitleBackgroundColor("titlebackgroundcolor", EVFLAG_DEFAULT, "ffff", "r g b a",
                                    "Set the color for the title background");
mEvent EV_Bind_InactiveForegroundColor("inactiveforegroundcolor", EVFLAG_DEFAULT, "ffff", "r g b a",
                                       "Set the color for the inactive button foreground");
mEvent EV_Bind_InactiveBackgroundColor("inactivebackgroundcolor", EVFLAG_DEFAULT, "ffff", "r g b a",
                                       "Set the color for the inactive button background");
mEvent EV_Bind_ActiveForegroundColor("activeforegroundcolor", EVFLAG_DEFAULT, "ffff", "r g b a",
                                     "Set the color for the active button foreground");
mEvent EV_Bind_ActiveBackgroundColor("activebackgroundcolor", EVFLAG_DEFAULT, "ffff", "r g b a",
                                     "Set the color for the active button background");
mEvent EV_Bind_ActiveBorderColor("activebordercolor", EVFLAG_DEFAULT, "ffff", "r g b a",
                                 "Set the color for the active button border");
mEvent EV_Bind_HighlightForegroundColor("highlightforegroundcolor", EVFLAG_DEFAULT, "ffff", "r g b a",
                                        "Set the color for the highlighted button foreground");
mEvent EV_Bind_HighlightBackgroundColor("highlightbackgroundcolor", EVFLAG_DEFAULT, "ffff", "r g b a",
                                        "Set the color for the highlighted button background");
mEvent EV_Bind_SelectForegroundColor("selectforegroundcolor", EVFLAG_DEFAULT, "ffff", "r g b a",
                                     "Set the color for the selected button foreground");
mEvent EV_Bind_SelectBackgroundColor("selectbackgroundcolor", EVFLAG_DEFAULT, "ffff", "r g b a",
                                     "Set the color for the selected button background");
mEvent EV_Bind_ChangeSound("changesound", EVFLAG_DEFAULT, "s", "soundname",
                           "Set the name of the sound to play when the highlighted item changes");
mEvent EV_Bind_ActiveSound("activesound", EVFLAG_DEFAULT, "s", "soundname",
                           "Set the name of the sound to play when the item is made active");
mEvent EV_Bind_EnterSound("entersound", EVFLAG_DEFAULT, "s", "soundname",
                          "Set the name of the sound to play when the key is entered");

// The null pair ends the table, so new rows go above it. A keyword routed to SetInteger, SetColor
// or SetSound also needs a row in that handler's field table, or its event arrives and changes
// nothing.
ResponseDef<mClass> bindlistener::Responses[] = {
	{&EV_Bind_Header, MResponse(&bindlistener::Header)},
	{&EV_Bind_Width, MResponse(&bindlistener::SetInteger)},
	{&EV_Bind_Height, MResponse(&bindlistener::SetInteger)},
	{&EV_Bind_FillWidth, MResponse(&bindlistener::FillWidth)},
	{&EV_Bind_CommandWidth, MResponse(&bindlistener::SetInteger)},
	{&EV_Bind_CommandHeight, MResponse(&bindlistener::SetInteger)},
	{&EV_Bind_PrimaryKeyWidth, MResponse(&bindlistener::SetInteger)},
	{&EV_Bind_PrimaryKeyHeight, MResponse(&bindlistener::SetInteger)},
	{&EV_Bind_AlternateKeyWidth, MResponse(&bindlistener::SetInteger)},
	{&EV_Bind_AlternateKeyHeight, MResponse(&bindlistener::SetInteger)},
	{&EV_Bind_NewItem, MResponse(&bindlistener::NewItem)},
	{&EV_Bind_Align, MResponse(&bindlistener::Align)},
	{&EV_Bind_TitleForegroundColor, MResponse(&bindlistener::SetColor)},
	{&EV_Bind_TitleBackgroundColor, MResponse(&bindlistener::SetColor)},
	{&EV_Bind_InactiveForegroundColor, MResponse(&bindlistener::SetColor)},
	{&EV_Bind_InactiveBackgroundColor, MResponse(&bindlistener::SetColor)},
	{&EV_Bind_ActiveForegroundColor, MResponse(&bindlistener::SetColor)},
	{&EV_Bind_ActiveBackgroundColor, MResponse(&bindlistener::SetColor)},
	{&EV_Bind_ActiveBorderColor, MResponse(&bindlistener::SetColor)},
	{&EV_Bind_HighlightForegroundColor, MResponse(&bindlistener::SetColor)},
	{&EV_Bind_HighlightBackgroundColor, MResponse(&bindlistener::SetColor)},
	{&EV_Bind_SelectForegroundColor, MResponse(&bindlistener::SetColor)},
	{&EV_Bind_SelectBackgroundColor, MResponse(&bindlistener::SetColor)},
	{&EV_Bind_ChangeSound, MResponse(&bindlistener::SetSound)},
	{&EV_Bind_ActiveSound, MResponse(&bindlistener::SetSound)},
	{&EV_Bind_EnterSound, MResponse(&bindlistener::SetSound)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(bindlistener, "bindlistener", "Listener", nullptr)

bind_t::~bind_t()
{
	// The container holds plain pointers, so the rows must be deleted here; destroying the
	// container alone would leak them.
	Clear();
}

// Container indexes start at 1. Going from the last row down means a removal shifts no row still
// to be visited: three rows go as 3, 2, 1.
void bind_t::Clear()
{
	for (int i = items.NumObjects(); i > 0; i--) {
		delete items.ObjectAt(i);
		items.RemoveObjectAt(i);
	}
	items.FreeObjectList();
}

/*
==============================================================================
Reading
==============================================================================
*/

bool CL_LoadBind(const char *file, bind_t *bind)
{
	// Done before the name is checked, so the old rows are gone even when the call ends in the
	// error below.
	bind->Clear();
	// The file system takes an empty name as a fatal error.
	if (!file || !file[0]) {
		// A drop error does not return, so LoadFile never sees a null or empty name.
		Com_Error(ERR_DROP, "CL_LoadBind: no file name\n");
	}
	Script script;
	script.LoadFile(file);
	// The listener only borrows bind; the rows it adds stay with the definition when the listener
	// goes out of scope.
	bindlistener listener(bind);
	return listener.Load(script);
}

// The line is read whole before its event is made, so a tokenizer error in
// it leaves no event behind.
bool bindlistener::Load(Script &script)
{
	// Only errors thrown as text are turned into a false result; an exception of another type
	// passes on to the caller.
	try {
		// The argument true lets the tokenizer cross line ends to reach the next keyword. An empty
		// file ends the loop at once and counts as success with no rows.
		while (script.TokenAvailable(true)) {
			const str keyword = script.GetToken(true);
			// The name is checked before an event is built from it, and an empty token is refused
			// the same way as an unknown keyword.
			if (!keyword.length() || !ValidEvent(keyword.c_str())) {
				throw "invalid token";
			}
			std::vector<str> args;
			// With false the search stops at the line end, so "bind_width 400" gives one argument
			// and the next line's keyword is left alone.
			while (script.TokenAvailable(false)) {
				args.emplace_back(script.GetToken(false));
			}
			mEvent *ev = new mEvent(keyword);
			for (const str &arg : args) {
				// Arguments go in as text and are converted by the getter a handler uses: "400"
				// becomes the number 400 in GetInteger.
				ev->AddString(arg);
			}
			ProcessEvent(ev);
		}
	} catch (const char *message) {
		Com_Printf("bind: error on line %d: %s\n", script.GetLineNumber(), message);
		// A half-read file must not leave half a table. If an unknown keyword follows two binditem
		// lines, both rows are deleted, while a bind_width set earlier stays.
		bind->Clear();
		return false;
	}
	return true;
}

/*
==============================================================================
Keywords
==============================================================================
*/

// The keywords that set one field each, by the field they set.
static const struct {
	// The table keeps the event's address and not its number, so the number is read at lookup time
	// and need not be known when the table is set up.
	const mEvent *event;
	// A pointer to member names a field without an object; bind->*field then applies it to the
	// definition being read.
	int bind_t::*field;
} integerFields[] = {
    {&EV_Bind_Width, &bind_t::width},
    {&EV_Bind_Height, &bind_t::height},
    {&EV_Bind_CommandWidth, &bind_t::commandWidth},
    {&EV_Bind_CommandHeight, &bind_t::commandHeight},
    {&EV_Bind_PrimaryKeyWidth, &bind_t::primaryKeyWidth},
    {&EV_Bind_PrimaryKeyHeight, &bind_t::primaryKeyHeight},
    {&EV_Bind_AlternateKeyWidth, &bind_t::alternateKeyWidth},
    {&EV_Bind_AlternateKeyHeight, &bind_t::alternateKeyHeight},
};

// Kept apart from integerFields because the type of a member pointer includes the type of the
// field.
static const struct {
	const mEvent *event;
	UColor bind_t::*field;
} colorFields[] = {
    {&EV_Bind_TitleForegroundColor, &bind_t::titleForegroundColor},
    {&EV_Bind_TitleBackgroundColor, &bind_t::titleBackgroundColor},
    {&EV_Bind_InactiveForegroundColor, &bind_t::inactiveForegroundColor},
    {&EV_Bind_InactiveBackgroundColor, &bind_t::inactiveBackgroundColor},
    {&EV_Bind_ActiveForegroundColor, &bind_t::activeForegroundColor},
    {&EV_Bind_ActiveBackgroundColor, &bind_t::activeBackgroundColor},
    {&EV_Bind_ActiveBorderColor, &bind_t::activeBorderColor},
    {&EV_Bind_HighlightForegroundColor, &bind_t::highlightForegroundColor},
    {&EV_Bind_HighlightBackgroundColor, &bind_t::highlightBackgroundColor},
    {&EV_Bind_SelectForegroundColor, &bind_t::selectForegroundColor},
    {&EV_Bind_SelectBackgroundColor, &bind_t::selectBackgroundColor},
};

static const struct {
	const mEvent *event;
	str bind_t::*field;
} soundFields[] = {
    {&EV_Bind_ChangeSound, &bind_t::changeSound},
    {&EV_Bind_ActiveSound, &bind_t::activeSound},
    {&EV_Bind_EnterSound, &bind_t::enterSound},
};

// Returns the member pointer of the row that matches ev, or null when there is none. The return
// type follows the table's field column, so one template serves all three tables.
template <class Table>
static auto FieldFor(const Table &table, const mEvent *ev) -> decltype(table[0].field)
{
	for (const auto &row : table) {
		// Numbers are compared, not addresses: Load builds a fresh event from the keyword, so ev
		// is never the same object as the global in the row.
		if (row.event->eventNumber == ev->eventNumber) {
			return row.field;
		}
	}
	return nullptr;
}

// For "bind_commandheight 24" the lookup yields &bind_t::commandHeight and 24 is stored there. The
// value is stored as read, with no range applied.
void bindlistener::SetInteger(mEvent *ev)
{
	if (const auto field = FieldFor(integerFields, ev)) {
		bind->*field = ev->GetInteger(1);
	}
}

// All four components are read: a missing one is reported and reads as 0.
void bindlistener::SetColor(mEvent *ev)
{
	if (const auto field = FieldFor(colorFields, ev)) {
		// Read one by one into locals because the order in which call arguments are evaluated is
		// not fixed; this way missing components are reported in the order r, g, b, a.
		const float r = ev->GetFloat(1);
		const float g = ev->GetFloat(2);
		const float b = ev->GetFloat(3);
		const float a = ev->GetFloat(4);
		bind->*field = UColor(r, g, b, a);
	}
}

// Keeps just the name; no sound is registered here.
void bindlistener::SetSound(mEvent *ev)
{
	if (const auto field = FieldFor(soundFields, ev)) {
		bind->*field = ev->GetString(1);
	}
}

void bindlistener::Header(mEvent *ev)
{
	const int column = ev->GetInteger(1);
	// Columns count from 1 in the file and from 0 in the arrays, so "header 2" fills headers[1]. A
	// column outside 1 to 3 is skipped without a message and loading goes on.
	if (column < 1 || column > 3) {
		return;
	}
	bind->headers[column - 1] = ev->GetString(2);
	// Without a third argument the column keeps the material it already had.
	if (ev->NumArgs() >= 3) {
		bind->headerMaterials[column - 1] = uWinMan.RegisterShader(ev->GetString(3));
	}
}

// Has a handler of its own because the line can set two fields, which the one-field tables cannot
// express.
void bindlistener::FillWidth(mEvent *ev)
{
	bind->fillWidth = ev->GetInteger(1);
	if (ev->NumArgs() >= 2) {
		bind->fillMaterial = uWinMan.RegisterShader(ev->GetString(2));
	}
}

void bindlistener::NewItem(mEvent *ev)
{
	// Held by a unique_ptr until the row is complete, so an exception from a getter or from
	// RegisterShader does not leak it.
	std::unique_ptr<bind_item_t> item(new bind_item_t);
	item->name = ev->GetString(1);
	item->command = ev->GetString(2);
	// Otherwise material keeps its initial null, and users of the row must allow for that.
	if (ev->NumArgs() >= 3) {
		item->material = uWinMan.RegisterShader(ev->GetString(3));
	}
	// Ownership passes to bind here, and Clear deletes the row later. Rows are appended, so the
	// menu keeps the order of the file.
	bind->items.AddObject(item.release());
}

// Combines the words into bits: "left TOP" adds UIALIGN_LEFT and UIALIGN_TOP. Bits are only ever
// added, so several align lines build on one another and on what align held before.
void bindlistener::Align(mEvent *ev)
{
	static const struct {
		const char *word;
		int bit;
	} words[] = {
	    {"left", UIALIGN_LEFT},       {"right", UIALIGN_RIGHT},     {"top", UIALIGN_TOP},
	    {"bottom", UIALIGN_BOTTOM},   {"centerx", UIALIGN_CENTERX}, {"centery", UIALIGN_CENTERY},
	};
	// Clamps the count to 1 through 6: no arguments still give 1, so a missing first word is
	// requested like any required argument, 3 stay 3, and 9 become 6.
	const int count = ev->NumArgs() > 1 ? (ev->NumArgs() < 6 ? ev->NumArgs() : 6) : 1;
	for (int i = 1; i <= count; i++) {
		const str arg = ev->GetString(i);
		for (const auto &w : words) {
			// icmp ignores case and returns 0 for a match. A word that matches no row adds no bit
			// and is passed over silently.
			if (!arg.icmp(w.word)) {
				bind->align |= w.bit;
			}
		}
	}
}

