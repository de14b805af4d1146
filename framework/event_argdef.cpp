/*
 * Builds the argument records that the documentation prints for each event definition.
 * InitializeDocumentation walks the registered definitions, and SetupDocumentation splits the
 * argument names at spaces, cuts the format into letters with their bracketed ranges, and pairs
 * them in order. Setup then parses one pair into a record, which is copied into argDefs.
 * ShutdownDocumentation frees those lists again.
 */
#include "framework/event_argdef.h"

#include <cctype>

#include "framework/event.h"

mEventArgDef::mEventArgDef()
    : type(EVARG_INTEGER), minRange{0, 0, 0}, minRangeUnset{1, 1, 1}, maxRange{0, 0, 0}, maxRangeUnset{1, 1, 1},
      optional(0)
{
}

// The type of a format letter, or -1 for a letter outside the table.
static int ArgumentType(char letter)
{
	// Either case gives the same type, since Setup reads upper case as "optional". The cast keeps
	// a negative char out of tolower, where it would be undefined.
	switch (tolower((unsigned char)letter)) {
	case 's':
		return EVARG_STRING;
	case 'v':
		return EVARG_VECTOR;
	case 'b':
		return EVARG_BOOLEAN;
	case 'i':
		return EVARG_INTEGER;
	case 'f':
		return EVARG_FLOAT;
	case 'e':
		return EVARG_ENTITY;
	default:
		return -1;
	}
}

// Reads a number from text; false when the text holds none.
static bool ReadBound(const char *text, float *out)
{
	char *end;
	const double value = strtod(text, &end);
	if (end == text) {
		return false;
	}
	*out = (float)value;
	return true;
}

// Clears the old name, bounds and optional mark first, because the caller reuses one record.
// Letter 'F' with "[0,10]" gives an optional float from 0 to 10; "[3]" sets just the minimum, and
// "[,5]" just the maximum.
void mEventArgDef::Setup(const char *eventName, const char *argName, char letter, const char *rangeText)
{
	name = argName;
	optional = isupper((unsigned char)letter) ? 1 : 0;
	for (int i = 0; i < 3; i++) {
		minRange[i] = maxRange[i] = 0;
		minRangeUnset[i] = maxRangeUnset[i] = 1;
	}

	const char *p = rangeText ? rangeText : "";
	for (int component = 0; component < 3; component++) {
		const char *open = strchr(p, '[');
		if (!open) {
			break;
		}
		const char *close = strchr(open + 1, ']');
		if (!close) {
			Com_Printf("Argument defintion %s, no matching ']' found for range spec in event %s.\n", name.c_str(),
			           eventName);
			// Components read before the unclosed bracket keep their bounds; the rest stay unset.
			break;
		}
		char group[256];
		int len = (int)(close - open - 1);
		if (len > 255) {
			len = 255;
		}
		memcpy(group, open + 1, (size_t)len);
		group[len] = 0;

		char *comma = strchr(group, ',');
		if (comma) {
			*comma = 0;
			if (ReadBound(comma + 1, &maxRange[component])) {
				maxRangeUnset[component] = 0;
			}
		}
		if (ReadBound(group, &minRange[component])) {
			minRangeUnset[component] = 0;
		}
		p = close + 1;
	}

	const int t = ArgumentType(letter);
	if (t >= 0) {
		type = t;
	}
}

/*
==============================================================================
Building a definition's argument list
==============================================================================
*/

void mEvent::SetupDocumentation(void)
{
	if (!formatSpec || !argumentNames) {
		return;
	}

	char text[256];
	Q_strncpyz(text, argumentNames, sizeof(text));
	Container<str> names;
	for (char *p = text; *p;) {
		while (*p == ' ') {
			p++;
		}
		char *word = p;
		while (*p && *p != ' ') {
			p++;
		}
		if (*p) {
			*p++ = 0;
		}
		// Trailing spaces end in an empty word, which must not count as a name.
		if (*word) {
			names.AddObject(str(word));
		}
	}

	// Replaces the list of an earlier setup, so calling this again does not leak it.
	delete argDefs;
	argDefs = new Container<mEventArgDef>;
	argDefs->Resize(names.NumObjects());

	// One record is refilled for every letter, so a letter outside the type
	// table keeps the type of the argument before it.
	mEventArgDef def;
	int used = 0;
	const char *p = formatSpec;
	while (*p) {
		const char letter = *p++;
		const char *rangeStart = p;
		// Ranges belong to the letter before them: "i[0,5]f" yields 'i' with "[0,5]", then 'f'
		// with none. An unclosed bracket takes the rest of the format, which ends the outer loop.
		while (*p == '[') {
			const char *close = strchr(p, ']');
			p = close ? close + 1 : p + strlen(p);
		}
		char rangeText[1024];
		int len = (int)(p - rangeStart);
		if (len > (int)sizeof(rangeText) - 1) {
			len = (int)sizeof(rangeText) - 1;
		}
		memcpy(rangeText, rangeStart, (size_t)len);
		rangeText[len] = 0;

		if (used < names.NumObjects()) {
			// Counted up before use because the container is indexed from 1.
			used++;
			def.Setup(getName(), names.ObjectAt(used).c_str(), letter, rangeText);
			argDefs->AddObject(def);
		} else {
			Error("More format specifiers than argument names for event %s\n", getName());
		}
	}
	if (used < names.NumObjects()) {
		Error("More argument names than format specifiers for event %s\n", getName());
	}
}

void mEvent::DeleteDocumentation(void)
{
	if (formatSpec && argumentNames) {
		delete argDefs;
		// Cleared so that a later setup or printout does not touch the freed list.
		argDefs = nullptr;
	}
}

void mEvent::InitializeDocumentation(void)
{
	if (!eventDefList) {
		return;
	}
	for (int i = 1; i <= eventDefList->NumObjects(); i++) {
		eventDefList->ObjectAt(i)->SetupDocumentation();
	}
}

void mEvent::ShutdownDocumentation(void)
{
	if (!eventDefList) {
		return;
	}
	for (int i = 1; i <= eventDefList->NumObjects(); i++) {
		eventDefList->ObjectAt(i)->DeleteDocumentation();
	}
}
