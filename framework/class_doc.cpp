/*
 * Prints the class registry and the events its classes answer, to the console, to a text file per
 * class, or to one HTML page. A class is looked up by name, its superclass chain is walked to
 * collect answering rows, and the rows are sorted by name before printing. Text and HTML output
 * both go through one print helper, where handle 0 stands for no file. The HTML totals live in two
 * file-wide counters, which the full dump resets before it visits the classes.
 */
#include "framework/class_doc.h"

#include <strings.h>

#include <algorithm>
#include <vector>

#include "common/common.h"
#include "common/files.h"
#include "framework/event.h"

static const char STARS[] = "********************************************************\n";

// Response chains longer than this are not followed.
static constexpr int MAX_CLASS_LEVELS = 64;
// The most classes the HTML page lists.
static constexpr int MAX_DUMPED_CLASSES = 1024;

void CL_Print(fileHandle_t file, const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	EV_VPrint(file, true, format, ap);
	va_end(ap);
}

// The list is a ring with a head that is no class itself: the walk starts after the head and ends
// on returning to it, so an empty registry prints nothing.
void CL_listAllClasses(void)
{
	const mClassDef *list = CL_getClassList();
	for (const mClassDef *c = list->next; c != list; c = c->next) {
		Com_DPrintf("%s\n", c->classname);
	}
}

// Prints the class first and then its ancestors, ending at the root or at the level limit, which
// also bounds a chain that loops.
void CL_listInheritanceOrder(const char *classname)
{
	const mClassDef *c = CL_getClass(classname);
	if (!c) {
		Com_DPrintf("Unknown class: %s\n", classname ? classname : "");
		return;
	}
	for (int level = 0; c && level < MAX_CLASS_LEVELS; c = c->superDef, level++) {
		Com_DPrintf("%s\n", c->classname);
	}
}

// One answered event with its distance from the class asked about: 0 for the class itself, 1 for
// its superclass.
struct documentedRow_t {
	mEvent *definition;
	int level;
};

static void SortByEventName(std::vector<documentedRow_t> &rows)
{
	std::stable_sort(rows.begin(), rows.end(), [](const documentedRow_t &a, const documentedRow_t &b) {
		return strcasecmp(a.definition->getName(), b.definition->getName()) < 0;
	});
}

// The rows that answer events for a class, the first found per event number
// as the response lists take them; levels count up from the class itself.
static std::vector<documentedRow_t> AnsweringRows(mClassDef *c, int maxLevels)
{
	std::vector<documentedRow_t> rows;
	// Size for a table indexed directly by event number; it is 0 before the registry exists, and
	// then every row is skipped by the range check.
	const int n = mEvent::NumEventCommands();
	std::vector<char> seen((size_t)(n > 0 ? n : 0), 0);
	for (int level = 0; c && level < maxLevels; c = c->superDef, level++) {
		// A row with a null event ends the table.
		for (ResponseDef<mClass> *row = c->responses; row && row->event; row++) {
			const int number = row->event->eventNumber;
			if (number < 0 || number >= n || seen[(size_t)number]) {
				continue;
			}
			// Marked before the response is checked, so a row with a null response also hides the
			// ancestors' rows for that event. If a subclass has such a row for event 7 and its
			// parent answers 7, event 7 is not listed.
			seen[(size_t)number] = 1;
			if (row->response) {
				rows.push_back({row->event, level});
			}
		}
	}
	return rows;
}

void CL_ClassEvents(const char *classname, int toFile)
{
	mClassDef *c = CL_getClass(classname);
	if (!c) {
		Com_DPrintf("Unknown class: %s\n", classname ? classname : "");
		return;
	}
	fileHandle_t file = 0;
	char filename[MAX_QPATH];
	if (toFile) {
		// A registered name only: it came from the console but matched a class.
		Com_sprintf(filename, sizeof(filename), "%s.txt", classname);
		// On failure nothing is printed here and the command just ends.
		file = EV_OpenDocumentFile(filename);
		if (!file) {
			return;
		}
	}

	// Index in this chain equals the level stored in the rows, because both walks start at the
	// class and share the same limit. The section loop below depends on that match.
	std::vector<mClassDef *> chain;
	for (mClassDef *p = c; p && (int)chain.size() < MAX_CLASS_LEVELS; p = p->superDef) {
		chain.push_back(p);
	}
	std::vector<documentedRow_t> rows = AnsweringRows(c, MAX_CLASS_LEVELS);
	SortByEventName(rows);

	CL_Print(file, "%s", STARS);
	CL_Print(file, "%s", STARS);
	CL_Print(file, "* All Events For Class: %s\n", classname);
	CL_Print(file, "%s", STARS);
	CL_Print(file, "%s\n", STARS);
	// Root class first, the requested class last. For a chain C, B, A the levels run 2 (A), 1 (B),
	// 0 (C), and an event answered by both A and C appears only under C.
	for (int level = (int)chain.size() - 1; level >= 0; level--) {
		CL_Print(file, "\n");
		CL_Print(file, "%s", STARS);
		CL_Print(file, "* Class: %s\n", chain[(size_t)level]->classname);
		CL_Print(file, "%s", STARS);
		CL_Print(file, "\n");
		for (const documentedRow_t &row : rows) {
			if (row.level == level) {
				mEvent::PrintEventDocumentation(row.definition, file, 0);
			}
		}
	}

	if (file) {
		Com_DPrintf("Printed class info to file %s\n", filename);
		FS_FCloseFile(file);
	}
}

// Running totals for the HTML page: raised by CL_DumpClassHTML, reset and printed by
// CL_DumpAllClasses.
static int dumpedClasses;
static int dumpedEvents;

void CL_DumpClassHTML(fileHandle_t file, const char *classname)
{
	mClassDef *c = CL_getClass(classname);
	if (!c) {
		return;
	}
	// A single level keeps inherited events out; the reader reaches them through the superclass
	// links in the heading.
	std::vector<documentedRow_t> rows = AnsweringRows(c, 1);
	SortByEventName(rows);

	CL_Print(file, "\n");
	if (c->classID && c->classID[0]) {
		CL_Print(file, "<h2> <a name=\"%s\">%s (<i>%s</i>)</a>", c->classname, c->classname, c->classID);
	} else {
		CL_Print(file, "<h2> <a name=\"%s\">%s</a>", c->classname, c->classname);
	}
	// Starts at 1 because the class itself already counts as a level.
	int level = 1;
	for (const mClassDef *super = c->superDef; super && level < MAX_CLASS_LEVELS; super = super->superDef, level++) {
		CL_Print(file, " -> <a href=\"#%s\">%s</a>", super->classname, super->classname);
	}
	CL_Print(file, "</h2>\n");
	dumpedClasses++;

	CL_Print(file, "<BLOCKQUOTE>\n");
	for (const documentedRow_t &row : rows) {
		mEvent::PrintEventDocumentation(row.definition, file, 1);
		dumpedEvents++;
	}
	CL_Print(file, "</BLOCKQUOTE>\n");
}

void CL_DumpAllClasses(void)
{
	const char *filename = "cl_allclasses.html";
	const char *title = "Client Module";
	const fileHandle_t file = EV_OpenDocumentFile(filename);
	if (!file) {
		return;
	}
	CL_Print(file, "<HTML>\n");
	CL_Print(file, "<HEAD>\n");
	CL_Print(file, "<Title>%s Classes</Title>\n", title);
	CL_Print(file, "</HEAD>\n");
	CL_Print(file, "<BODY>\n");
	CL_Print(file, "<H1>\n");
	CL_Print(file, "<center>%s Classes</center>\n", title);
	CL_Print(file, "</H1>\n");

	// Each name once, in name order ignoring case.
	std::vector<const char *> names;
	const mClassDef *list = CL_getClassList();
	// The cap also bounds the duplicate check, which compares a class with all names gathered so
	// far.
	for (const mClassDef *c = list->next; c != list && (int)names.size() < MAX_DUMPED_CLASSES; c = c->next) {
		// Names that differ only in case count as one, and the first one met is kept.
		const bool known = std::any_of(names.begin(), names.end(),
		                               [c](const char *n) { return !strcasecmp(n, c->classname); });
		if (!known) {
			names.push_back(c->classname);
		}
	}
	std::stable_sort(names.begin(), names.end(), [](const char *a, const char *b) { return strcasecmp(a, b) < 0; });

	dumpedClasses = 0;
	dumpedEvents = 0;
	for (const char *name : names) {
		CL_DumpClassHTML(file, name);
	}

	// The totals can only be written here, after the loop has filled them.
	CL_Print(file, "<H2>\n");
	CL_Print(file, "%d %s Classes.<BR>%d %s Events.\n", dumpedClasses, title, dumpedEvents, title);
	CL_Print(file, "</H2>\n");
	CL_Print(file, "</BODY>\n");
	CL_Print(file, "</HTML>\n");
	Com_DPrintf("Dumped all classes to file %s\n", filename);
	FS_FCloseFile(file);
}
