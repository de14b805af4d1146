/*
 * Prints events for people to read: the trace line of a single event, the listings of commands and
 * pending events, and the documentation of definitions. Documentation passes through EV_Print,
 * where a file handle of 0 means the console, so the same writers serve both targets.
 * ListDocumentation selects definitions by prefix and hands each to PrintEventDocumentation, which
 * goes on through PrintDocumentation to the arguments and their ranges. Arguments appear only
 * while argDefs is set up. Hidden events are counted apart, so that the closing legend can leave
 * them out of its total.
 */
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "framework/event.h"
#include "framework/event_argdef.h"
#include "framework/listener.h"

void EV_VPrint(fileHandle_t file, bool developerOnly, const char *format, va_list ap)
{
	char text[1024];
	vsnprintf(text, sizeof(text), format, ap);
	if (file) {
		// The length is measured from the buffer, because vsnprintf returns the untruncated
		// length, which may exceed it. The console calls below pass the text through "%s" so that
		// a percent sign in it is not formatted a second time.
		FS_Write(text, (int)strlen(text), file);
	} else if (developerOnly) {
		Com_DPrintf("%s", text);
	} else {
		Com_Printf("%s", text);
	}
}

void EV_Print(fileHandle_t file, const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	EV_VPrint(file, false, format, ap);
	va_end(ap);
}

// The line of an event being dispatched goes to standard error when
// cl_showevents is 2.
static void EventLinePrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void EventLinePrint(const char *format, ...)
{
	char text[1024];
	va_list ap;
	va_start(ap, format);
	vsnprintf(text, sizeof(text), format, ap);
	va_end(ap);
	const cvar_t *show = Cvar_FindVar("cl_showevents");
	// The variable may not exist yet; the text then goes to the normal console.
	if (show && show->integer == 2) {
		Com_DebugPrintf("%s", text);
	} else {
		Com_Printf("%s", text);
	}
}

void mEvent::PrintEvent(mEvent *event)
{
	// A time of 12.34 with post flags 0 prints as "  12.3:0 ".
	EventLinePrint("%6.1f:%1d ", event->time, event->postFlags);
	// Two labels cover three sources: an event read from a script is shown as Code too.
	EventLinePrint("%s", event->GetSource() == EVSOURCE_CONSOLE ? " : Console :" : " : Code :");
	EventLinePrint("%s", event->getName());
	for (int i = 1; i <= event->NumArgs(); i++) {
		EventLinePrint(" %s", event->GetString(i));
	}
	EventLinePrint("\n");
}

/*
==============================================================================
Names and flags
==============================================================================
*/

// The three-character mark field of an event name: '*' console, 'C' cheat,
// '%' cache, written from the left.
static void EventMarks(int flags, char marks[4])
{
	int n = 0;
	// Copies three spaces and the terminator. At most three marks are written over them, so the
	// terminator survives. Cheat and cache together give "C% ".
	memcpy(marks, "   ", 4);
	if (flags & EVFLAG_CONSOLE) {
		marks[n++] = '*';
	}
	if (flags & EVFLAG_CHEAT) {
		marks[n++] = 'C';
	}
	if (flags & EVFLAG_CACHE) {
		marks[n++] = '%';
	}
}

static bool PrefixSelects(const char *prefix, const char *name)
{
	// A null prefix selects every name. Otherwise only the length of the prefix is compared,
	// ignoring case, so "RE" selects "remove".
	return !prefix || !Q_stricmpn(name, prefix, (int)strlen(prefix));
}

static bool Developer(void)
{
	return com_developer && com_developer->integer;
}

static void PrintLegend(fileHandle_t file, int printed, int total, int hidden)
{
	EV_Print(file,
	         "\n* = console command.\nC = cheat command.\n%% = cache command.\n\nPrinted %d of %d total commands.\n",
	         printed, total);
	if (Developer() && hidden) {
		EV_Print(file, "Suppressed %d commands.\n", hidden);
	}
}

void mEvent::ListCommands(const char *prefix)
{
	if (!commandList) {
		Com_Printf("No events.\n");
		return;
	}
	if (dirtylist) {
		SortEventList();
	}
	int printed = 0;
	int hidden = 0;
	for (int i = 1; i <= sortedList->NumObjects(); i++) {
		// sortedList holds event numbers in listing order; the number, not i, indexes the flags
		// and names.
		const int number = sortedList->ObjectAt(i);
		const int eventFlags = flagList->ObjectAt(number);
		const char *eventName = commandList->ObjectAt(number)->c_str();
		// Tested before the prefix, so hidden counts every hidden event whatever the prefix. The
		// total below depends on that: 200 names with 12 hidden are reported as 188.
		if (eventFlags & EVFLAG_HIDDEN) {
			hidden++;
			continue;
		}
		if (!PrefixSelects(prefix, eventName)) {
			continue;
		}
		char marks[4];
		EventMarks(eventFlags, marks);
		Com_Printf("%4d : %s%s\n", number, marks, eventName);
		printed++;
	}
	PrintLegend(0, printed, sortedList->NumObjects() - hidden, hidden);
}

void mEvent::PendingEvents(const char *prefix)
{
	int count = 0;
	// The list is a ring, so the walk ends on returning to its head, which is not an event itself.
	// Events come out in firing order.
	for (mEvent *event = mPendingEventList.next; event != &mPendingEventList; event = event->next) {
		if (PrefixSelects(prefix, event->getName())) {
			PrintEvent(event);
			count++;
		}
	}
	// Milliseconds are scaled to seconds to match the times printed for the events.
	Com_Printf("%d pending events as of %.2f\n", count, CL_RealTime() * 0.001);
}

/*
==============================================================================
Documentation
==============================================================================
*/

static const char *const argumentTypeWords[] = {"String ", "Vector ", "Boolean ", "Integer ", "Float ", "Entity "};

void mEventArgDef::PrintArgument(fileHandle_t file) const
{
	if (optional) {
		EV_Print(file, "[ ");
	}
	// The type indexes the word table, so the table must keep the order of eventargtype_t; a type
	// outside it prints no word. An optional integer named count with bounds 0 and 5 comes out as
	// "[ Integer count<0...5> ]".
	EV_Print(file, "%s", type >= 0 && type <= EVARG_ENTITY ? argumentTypeWords[type] : "");
	EV_Print(file, "%s", name.c_str());
	PrintRange(file);
	if (optional) {
		EV_Print(file, " ]");
	}
}

void mEventArgDef::PrintRange(fileHandle_t file) const
{
	// Vectors and floats print bounds with two decimals, the other types as whole numbers. Only a
	// vector uses all three components.
	const bool real = type == EVARG_VECTOR || type == EVARG_FLOAT;
	const int components = type == EVARG_VECTOR ? 3 : 1;
	// A string shows just its first minimum, as a single number such as "<32>"; a maximum is not
	// printed.
	if (type == EVARG_STRING) {
		if (!minRangeUnset[0]) {
			EV_Print(file, "<%d>", Q_SaturateToInt(minRange[0]));
		}
		return;
	}
	// A bound missing on one side is replaced by a word for the limit of the type, and a component
	// with neither bound prints nothing.
	for (int i = 0; i < components; i++) {
		const bool low = !minRangeUnset[i];
		const bool high = !maxRangeUnset[i];
		if (low && high) {
			if (real) {
				EV_Print(file, "<%.2f...%.2f>", minRange[i], maxRange[i]);
			} else {
				EV_Print(file, "<%d...%d>", Q_SaturateToInt(minRange[i]), Q_SaturateToInt(maxRange[i]));
			}
		} else if (low) {
			if (real) {
				EV_Print(file, "<%.2f...max_float>", minRange[i]);
			} else {
				EV_Print(file, "<%d...max_integer>", Q_SaturateToInt(minRange[i]));
			}
		} else if (high) {
			if (real) {
				EV_Print(file, "<min_float...%.2f>", maxRange[i]);
			} else {
				EV_Print(file, "<min_integer...%d>", Q_SaturateToInt(maxRange[i]));
			}
		}
	}
}

void mEvent::PrintDocumentation(fileHandle_t file, int html)
{
	char marks[4];
	// Marks fill from the left, so a first character other than a space means that at least one is
	// set. A console cheat command is then headed "*C :" before its name; the html form shows no
	// marks.
	EventMarks(GetFlags(), marks);
	if (html) {
		EV_Print(file, "\n<P><tt><B>%s</B>", getName());
	} else if (marks[0] != ' ') {
		EV_Print(file, "\n%s:%s", marks, getName());
	} else {
		EV_Print(file, "\n%s %s", marks, getName());
	}

	// Without argument records the name stands alone, with no parentheses.
	if (argDefs && argDefs->NumObjects() > 0) {
		EV_Print(file, html ? "( <i>" : "( ");
		for (int i = 1; i <= argDefs->NumObjects(); i++) {
			if (i > 1) {
				EV_Print(file, ", ");
			}
			argDefs->ObjectAt(i).PrintArgument(file);
		}
		EV_Print(file, html ? " </i>)</tt><BR>\n" : " )\n");
	} else {
		EV_Print(file, html ? "</tt><BR>\n" : "\n");
	}

	if (documentation) {
		char text[1024];
		const char *breakWith = html ? "<BR>\n" : "\n\t\t";
		const int breakLength = (int)strlen(breakWith);
		int len = 0;
		for (const char *p = documentation; *p; p++) {
			if (*p == '\n') {
				// A break is copied whole or not at all, with one byte kept for the terminator.
				// The html break has 5 characters: at length 1018 it still fits, at 1019 the text
				// ends there.
				if (len + breakLength > (int)sizeof(text) - 1) {
					break;
				}
				memcpy(text + len, breakWith, (size_t)breakLength);
				len += breakLength;
			} else {
				if (len + 1 > (int)sizeof(text) - 1) {
					break;
				}
				text[len++] = *p;
			}
		}
		text[len] = 0;
		EV_Print(file, html ? "<ul>%s</ul>\n" : "\t\t- %s\n", text);
	}
}

void mEvent::PrintEventDocumentation(mEvent *definition, fileHandle_t file, int html)
{
	// Names starting with an underscore get no entry, just like hidden events.
	if ((definition->GetFlags() & EVFLAG_HIDDEN) || definition->getName()[0] == '_') {
		return;
	}
	definition->PrintDocumentation(file, html);
}

// A file name taken from console text must stay a plain name in the output
// directory: console text may come from a module, and so from a server.
static bool SafeFilePrefix(const char *prefix)
{
	// Two dots are refused anywhere, so "a..b" is rejected as well.
	return !strchr(prefix, '/') && !strchr(prefix, '\\') && !strstr(prefix, "..");
}

// Opens a documentation file below the output directory; 0 when that is not
// possible, and the listing is then skipped.
fileHandle_t EV_OpenDocumentFile(const char *name)
{
	if (!FS_Initialized()) {
		return 0;
	}
	return FS_FOpenTextFileWrite(name);
}

void mEvent::ListDocumentation(const char *prefix, int toFile)
{
	if (!eventDefList) {
		Com_Printf("No events.\n");
		return;
	}
	// Stays 0 for a console listing, which sends all the EV_Print calls below to the console.
	fileHandle_t file = 0;
	char filename[MAX_QPATH];
	if (toFile) {
		// The prefix both selects the events and names the file: "re" writes to re.txt. It must be
		// checked before the name is built from it.
		if (prefix && prefix[0]) {
			if (!SafeFilePrefix(prefix)) {
				Com_Printf("ListDocumentation: invalid file name prefix \"%s\"\n", prefix);
				return;
			}
			Com_sprintf(filename, sizeof(filename), "%s.txt", prefix);
		} else {
			Q_strncpyz(filename, "cl_events.txt", sizeof(filename));
		}
		file = EV_OpenDocumentFile(filename);
		if (!file) {
			return;
		}
	}

	EV_Print(file, "\nCommand Documentation\n");
	EV_Print(file, "=====================\n");
	int printed = 0;
	int hidden = 0;
	for (int i = 1; i <= eventDefList->NumObjects(); i++) {
		mEvent *definition = eventDefList->ObjectAt(i);
		if (definition->GetFlags() & EVFLAG_HIDDEN) {
			hidden++;
		} else if (PrefixSelects(prefix, definition->getName())) {
			printed++;
			PrintEventDocumentation(definition, file, 0);
		}
	}
	PrintLegend(file, printed, eventDefList->NumObjects() - hidden, hidden);

	// filename is filled only when a file was requested, which a non-zero handle implies. The
	// handle was opened here and is closed here.
	if (file) {
		Com_Printf("Printed event info to file %s\n", filename);
		FS_FCloseFile(file);
	}
}
